// Lighthouse's accessibility, best practices and SEO audits of the page,
// served gzipped as a host serves it, on a phone and on a desktop: every
// audit passes but robots.txt, which Lighthouse fetches from inside the
// page, whose policy refuses it.
// Usage: node lighthouse.mjs FOLDER   (the built page's folder)
import lighthouse from 'lighthouse';
import desktop from 'lighthouse/core/config/desktop-config.js';
import { launch, serve } from './browsers.mjs';

const server = await serve(process.argv[2], { gzip: true });
const browser = await launch('chromium');
const failed = [];
try {
    for (const [device, config] of [['phone', undefined], ['desktop', desktop]]) {
        const page = await browser.newPage();
        const { lhr } = await lighthouse(server.url, { logLevel: 'error',
            onlyCategories: ['accessibility', 'best-practices', 'seo'] }, config, page);
        const audits = Object.values(lhr.categories).flatMap(c => c.auditRefs.map(ref => lhr.audits[ref.id]));
        for (const audit of audits)
            if (audit.score !== null && audit.score < 1 && audit.id !== 'robots-txt')
                failed.push(`${device}: ${audit.id}: ${audit.title} ${audit.displayValue ?? ''}`);
        await page.close();
    }
} finally {
    await browser.close();
    server.close();
}
console.log(failed.join('\n') || 'Lighthouse: every audit passed, on a phone and on a desktop');
process.exitCode = failed.length ? 1 : 0;
