// The page's transcript in node: what it shows of the program's output and
// of the echo, when the page holds the program's first lines (its intro)
// already, which of the page's own elements stay, how what is shown at once
// is drawn (one block), and its scrollback.
// Usage: node --test transcript.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseHTML } from 'linkedom';
import { asLines, blockLines, scrollback, Transcript } from '../../web/transcript.mjs';

// A DOM for node, whose elements are counted as they are made: one at a
// time, or as the lines that asLines writes (a line and its <br>).
const { document, Element } = parseHTML('<!doctype html><html><body></body></html>');
let made = 0;
const createElement = document.createElement.bind(document);
document.createElement = tag => (made++, createElement(tag));
const innerHTML = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
Object.defineProperty(Element.prototype, 'innerHTML', { ...innerHTML,
    set(html) {
        made += (html.match(/<(div|br)[ >]/g) ?? []).length;
        innerHTML.set.call(this, html);
    } });

// The transcript's element as the page holds it: a block of the intro's
// lines, as the page as built holds them.
function page(intro) {
    const transcript = createElement('div'), blocks = createElement('div');
    transcript.append(blocks);
    const lines = intro.split('\n');
    const open = lines.at(-1) !== '';
    if (!open) lines.pop();
    if (lines.length > 0) {
        const block = createElement('div');
        block.innerHTML = asLines(lines, open);
        blocks.append(block);
    }
    return transcript;
}
globalThis.requestAnimationFrame = () => 1;
globalThis.cancelAnimationFrame = () => {};

const numbered = (from, to) => Array.from({ length: to - from }, (_, i) => `${from + i}`);
const text = lines => lines.map(line => `${line}\n`).join('');

// Each case: the page's intro, the steps (['write', text or bytes] from the
// program, ['echo', text] of what is typed, ['endIntro'] when the program
// waits or ends, ['draw'] at a frame or a wait, ['clear'] for a new run),
// then what the transcript holds at the end (after a last draw): its lines,
// how many of the page's own first lines are still the same elements, and
// (where given) its blocks and the elements made for it.
const cases = [
    ['what the page shows already is not shown again, and what follows is', 'a\nb\n',
        [['write', 'a\n'], ['write', 'b\n'], ['write', 'c\n'], ['echo', 'x\n']], ['a', 'b', 'c', 'x'], 2],
    ['output in other pieces than the page\'s lines', 'a\nb\n',
        [['write', 'a'], ['write', '\nb\nc'], ['write', '\n'], ['endIntro']], ['a', 'b', 'c'], 2],
    ['one piece of output holds the rest of the intro and more', 'a\nb\n',
        [['write', 'a\n'], ['write', 'b\nc\nd'], ['endIntro']], ['a', 'b', 'c', 'd'], 2],
    ['the whole intro and more in one piece', 'a\nb\n', [['write', 'a\nb\nc\n']], ['a', 'b', 'c'], 2],
    ['the page\'s last line open: the output goes on on it', 'a\nb',
        [['write', 'a\nb'], ['write', 'c\n'], ['write', 'd\n']], ['a', 'bc', 'd'], 2],
    ['a line left open at a draw goes on in the same element', '',
        [['write', 'a\nb'], ['draw'], ['echo', 'c\n'], ['draw'], ['write', 'd\n']], ['a', 'bc', 'd'], 0,
        { blocks: 2, made: 4 + 1 + 3 }],
    ['output that differs: the transcript shows what the program wrote', 'a\nb\n',
        [['write', 'a\n'], ['write', 'x\n'], ['write', 'b\n']], ['a', 'x', 'b'], 0],
    ['a wait before all of the intro was written: what the program wrote', 'a\nb\n',
        [['write', 'a\n'], ['endIntro'], ['write', 'c\n']], ['a', 'c'], 0],
    ['a wait before all of the intro was written: the rest goes at once', 'a\nb\n',
        [['write', 'a\n'], ['endIntro']], ['a'], 0],
    ['an echo before all of the intro was written (Ctrl-C)', 'a\n', [['echo', '^C\n']], ['^C'], 0],
    ['a character split between writes, shown whole', '',
        [['write', [0x61, 0xc3]], ['write', [0xa0, 0x0a, 0x0a]]], ['aà', ''], 0],
    ['a character split between writes as the output differs', 'a\n',
        [['write', [0x62, 0xc3]], ['write', [0xa0, 0x0a]]], ['bà'], 0],
    ['a new run starts from an empty transcript', 'a\n', [['clear'], ['write', 'a\n']], ['a'], 0],
    // The echo and what the program writes until it waits: one block.
    ['what is shown between two draws is one block', 'a\n',
        [['write', 'a\n'], ['echo', 'x\n'], ['write', 'b\nc\n'], ['draw'], ['echo', 'y\n'], ['write', 'd\n']],
        ['a', 'x', 'b', 'c', 'y', 'd'], 1, { blocks: 3 }],
    ['what one draw would add and the scrollback drop again is never drawn', '',
        [['write', text(numbered(0, scrollback + 5))]], numbered(5, scrollback + 5), 0,
        { blocks: Math.ceil(scrollback / blockLines), made: Math.ceil(scrollback / blockLines) + 2 * scrollback }],
    ['the oldest lines leave from the top, whole blocks and part of one', 'i\n',
        [['write', 'i\n'], ['write', text(numbered(0, scrollback - 3))], ['draw'], ['write', text(['x', 'y'])],
            ['draw'], ['write', text(['z', 'w'])]],
        [...numbered(1, scrollback - 3), 'x', 'y', 'z', 'w'], 0, { blocks: Math.ceil((scrollback - 3) / blockLines) + 2 }],
];

for (const [name, intro, steps, shown, kept, drawn = {}] of cases)
    test(name, () => {
        const element = page(intro);
        const first = [...element.querySelectorAll('[role=none]')];
        made = 0;
        const transcript = new Transcript(element, { scrollTop: 0, scrollHeight: 0 });
        const encoder = new TextEncoder();
        const act = { write: v => transcript.write(typeof v === 'string' ? encoder.encode(v) : new Uint8Array(v)),
            echo: v => transcript.echo(v), endIntro: () => transcript.endIntro(), draw: () => transcript.draw(),
            clear: () => transcript.clear() };
        for (const [what, value] of steps) {
            assert.ok(act[what], `no step called ${what}`);
            act[what](value);
        }
        transcript.draw();
        const lines = [...element.querySelectorAll('[role=none]')];
        assert.deepEqual(lines.map(line => line.textContent), shown);
        assert.deepEqual(first.map(line => lines.includes(line)), first.map((_, i) => i < kept),
            'which of the page\'s lines are still its own elements');
        if (drawn.blocks !== undefined) assert.equal(element.firstElementChild.childElementCount, drawn.blocks, 'blocks');
        if (drawn.made !== undefined) assert.equal(made, drawn.made, 'elements made');
    });
