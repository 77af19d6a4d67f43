// The result of a run, read from what the program writes at its end: the
// results' title, the tallies line ("a= 2 b= 2 c= 2 d= 2 e= 0") and, for
// each profile with the most answers, in the order A to E, its block (its
// label, "profilo A", and its verdict, "Sei una piovra!"). This is the one
// place where the page reads the program's words: where they are not there
// as the program writes them, there is no result.
//
// Those words are not copied here: the page's build reads them from the
// program itself (web/build.mjs) into the page's data block "endings", as
// { title, labels: the five tallies' labels ("a= ", " b= "...), profiles:
// [{ label, verdict }] }, so that a text changed in the program's source is
// changed here too.
const endings = JSON.parse(document.getElementById('endings').textContent);

// The five profiles: the program's label and verdict, and the page's own
// words for each, its letter, its name and the name with its article.
export const profiles = [
    { letter: 'A', name: 'piovra', one: 'una piovra' },
    { letter: 'B', name: 'camion', one: 'un camion' },
    { letter: 'C', name: 'scoiattolo', one: 'uno scoiattolo' },
    { letter: 'D', name: 'capra tibetana', one: 'una capra tibetana' },
    { letter: 'E', name: 'iena', one: 'una iena' },
].map((p, i) => ({ ...p, ...endings.profiles[i] }));

const escape = text => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const talliesLine = new RegExp(`^${endings.labels.map(label => `${escape(label)}(\\d)`).join('')}$`);

// Of a text that the program wrote, ending where the run ended: { counts:
// [a, b, c, d, e], profiles: the letters of those with the most }, or null.
export function readResult(text) {
    const at = text.lastIndexOf(`\n${endings.title}\n`);
    const tallies = at < 0 ? null : talliesLine.exec(text.slice(at + endings.title.length + 2).split('\n', 1)[0]);
    if (!tallies) return null;
    const counts = tallies.slice(1, 6).map(Number);
    const top = profiles.filter((_, i) => counts[i] === Math.max(...counts));
    const ending = `\n${endings.title}\n${tallies[0]}\n${top.map(p => `\n${p.label}\n${p.verdict}\n`).join('')}`;
    if (counts.reduce((sum, n) => sum + n) !== 8 || text.slice(at) !== ending) return null;
    return { counts, profiles: top.map(p => p.letter) };
}
