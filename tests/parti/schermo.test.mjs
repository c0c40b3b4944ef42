// The screen: its cut into blocks, and the scrollback it keeps, on a DOM
// of the test's own: node --test tests/parti/
import assert from "node:assert/strict";
import { test } from "node:test";
import { BLOCCO, SCHERMO_MASSIMO } from "../../web/limiti.js";
import { Schermo, taglio, tagliInBlocchi } from "../../web/schermo.js";
import { documento } from "./dom.mjs";

const ripeti = (testo, volte) => testo.repeat(volte);

// Each row: the text, what the last block holds already and whether it
// ends a line, and the pieces: [their length, whether each starts a new
// block].
const PROMPT = "Parola italiana (* = fine): ";
const CASI = [
	["a short text fills the block it is given", "abc", 10, true, [[3, false]]],
	["a full block that ends a line: a new one", "abc", BLOCCO, true, [[3, true]]],
	["a full block that ends at a prompt: the word typed goes on in it", "casa\n", BLOCCO, false, [[5, false]]],
	["a block full twice over: a new one, whatever its end", "casa\n", 2 * BLOCCO, false, [[5, true]]],
	["a block half full is filled first", ripeti("x\n", BLOCCO), BLOCCO / 2, true, [[BLOCCO / 2 + 2, false],
		[BLOCCO + 2, true], [BLOCCO / 2 - 4, true]]],
	["cut after the line break past the block's end", ripeti("x", BLOCCO - 1) + "yy\nzz", 0, true,
		[[BLOCCO + 2, false], [2, true]]],
	["a line break first, before a prompt's blank", ripeti("x", BLOCCO) + PROMPT + "casa\nx", 0, true,
		[[BLOCCO + PROMPT.length + 5, false], [1, true]]],
	["a long line without a break: after a prompt's blank, in blocks full twice over",
		ripeti(PROMPT, 3 * BLOCCO / PROMPT.length), 0, true,
		[[2016, false], [1988, false], [1988, true]]],
	["a block full but for its line's end takes the line's end", "casa\n" + ripeti("x", 10), BLOCCO + 20, false,
		[[5, false], [10, true]]],
	["with no line break nor prompt, where the block is full twice over", ripeti("x", 3 * BLOCCO), 0, true,
		[[2 * BLOCCO, false], [BLOCCO, true]]],
];

for (const [nome, testo, nelBlocco, aCapo, attesi] of CASI) {
	test(nome, () => {
		const pezzi = [...tagliInBlocchi(testo, nelBlocco, aCapo)];
		assert.equal(pezzi.map(([p]) => p).join(""), testo, "the pieces make the text");
		assert.deepEqual(pezzi.map(([p, nuovo]) => [p.length, nuovo]), attesi);
	});
}

test("never inside a character, whatever the text", () => {
	for (let spostamento = 0; spostamento < 4; spostamento++) {
		const testo = ripeti("x", spostamento) + ripeti("\u{1F600}", 3 * BLOCCO);
		const pezzi = [...tagliInBlocchi(testo, 0, true)].map(([p]) => p);
		assert.equal(pezzi.join(""), testo);
		for (const p of pezzi)
			assert.ok(!/^[\udc00-\udfff]|[\ud800-\udbff]$/.test(p), `a piece cut inside a character at ${spostamento}`);
	}
	assert.equal(taglio("ab", 0, 5), 2, "a text shorter than the block ends there");
});

function schermo() {
	const d = documento(), elemento = d.createElement("pre");
	return [new Schermo(elemento), elemento];
}

test("the screen keeps exactly its scrollback, and what came last", () => {
	const [s, elemento] = schermo();
	let tutto = "";
	for (let i = 0; i < 40; i++) {
		const testo = ripeti("riga " + i + "\n", 1000 + i);
		s.eco(testo, i % 3 ? "" : "errore");
		tutto += testo;
		if (i % 7 === 0)
			s.disegna();
	}
	s.disegna();
	assert.equal(elemento.textContent, tutto.slice(-SCHERMO_MASSIMO));
	assert.equal(s.mostrati, SCHERMO_MASSIMO);
	for (const blocco of elemento.children)
		assert.ok(blocco.textContent.length <= 2 * BLOCCO + PROMPT.length, "a block of " + blocco.textContent.length);
});

test("a screen written anew keeps its last blocks laid out, the rest deferred", () => {
	const [s, elemento] = schermo();
	s.eco(ripeti(PROMPT, SCHERMO_MASSIMO / PROMPT.length + 10), "", false);
	s.disegna();
	const blocchi = elemento.children, rinviati = blocchi.filter(b => b.classList.contains("rinviato"));
	assert.equal(elemento.textContent.length <= SCHERMO_MASSIMO, true);
	assert.equal(rinviati.length, blocchi.length - 4);
	clearTimeout(s.stesura);
	s.rinviati.length = 0;
});

test("the program's output waits while the user reads above the end, or has selected some; their own text does not", () => {
	const [s, elemento] = schermo();
	s.eco("casa\n");
	s.disegna();
	elemento.scrollHeight = 1000;
	elemento.clientHeight = 100;
	elemento.scrollTop = 0;
	elemento.evento("scroll");
	s.eco("Traduzione: house\n", "", false);
	s.disegna();
	clearTimeout(s.rinvio);
	assert.equal(elemento.textContent, "casa\n", "scrolled up");
	elemento.scrollTop = 900;
	elemento.evento("scroll");
	elemento.ownerDocument.selezione = { isCollapsed: false, anchorNode: elemento.firstChild };
	s.disegna();
	clearTimeout(s.rinvio);
	assert.equal(elemento.textContent, "casa\n", "some of it selected");
	elemento.scrollTop = 0;
	s.eco("cane\n");
	s.disegna();
	assert.equal(elemento.textContent, "casa\nTraduzione: house\ncane\n", "after the user typed");
	assert.equal(elemento.scrollTop, elemento.scrollHeight, "the view at the end");
});

// The engine tells of a scroll at its next frame; the program's output may
// come first.
test("Page Up holds the program's output back at once, before the engine tells of the scroll", () => {
	const [s, elemento] = schermo();
	s.eco("casa\n");
	s.disegna();
	Object.assign(elemento, { scrollHeight: 1000, clientHeight: 100, scrollTop: 900 });
	s.scorri(-1);
	const su = elemento.scrollTop;
	s.eco("Traduzione: house\n", "", false);
	s.disegna();
	clearTimeout(s.rinvio);
	assert.deepEqual([elemento.textContent, elemento.scrollTop], ["casa\n", su]);
	s.scorri(1);
	s.disegna();
	assert.equal(elemento.textContent, "casa\nTraduzione: house\n", "back at the end, it shows");
});

test("text marked as an error stands in an element of its class", () => {
	const [s, elemento] = schermo();
	s.eco("casa\n");
	s.eco("dizionario: guasto\n", "errore");
	s.disegna();
	const [blocco] = elemento.children;
	assert.deepEqual(blocco.children.map(e => [e.className, e.textContent]), [["errore", "dizionario: guasto\n"]]);
	assert.equal(elemento.textContent, "casa\ndizionario: guasto\n");
	assert.equal(s.aCapo, true);
});
