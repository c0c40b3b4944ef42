// What a screen reader hears at each wait for input: node --test tests/parti/
import assert from "node:assert/strict";
import { test } from "node:test";
import { Annuncio, daAnnunciare, ultimoPrompt } from "../../web/annuncio.js";
import { ANNUNCIO_MASSIMO } from "../../web/limiti.js";

const PAROLA = "Parola italiana (* = fine): ", TRADUZIONE = "Traduzione: ";
const CASI = [
	["the prompt alone", "Carica il dizionario\n" + PAROLA, "Carica il dizionario\nParola italiana (* = fine):"],
	["the answer and the prompt", "casa\nTraduzione: house\nAltra parola da cercare (* = fine): ",
		"Traduzione: house\nAltra parola da cercare (* = fine):"],
	["a list's prompts on one line: the last", (PAROLA + TRADUZIONE).repeat(30) + PAROLA,
		"Parola italiana (* = fine):"],
	["an answer of its own, no prompt after", "Termine non trovato\n", "Termine non trovato"],
	["each line its last characters", "x".repeat(5000) + "\n" + PAROLA,
		"x".repeat(ANNUNCIO_MASSIMO) + "\nParola italiana (* = fine):"],
];

for (const [nome, nuovi, atteso] of CASI)
	test(nome, () => assert.equal(daAnnunciare(nuovi), atteso));

test("a prompt is what follows the last \": \" but one at the end", () => {
	assert.equal(ultimoPrompt("Traduzione: " + PAROLA), PAROLA);
	assert.equal(ultimoPrompt("senza prompt"), "senza prompt");
});

test("read out once, and only what came since, in the two regions by turns", () => {
	const regioni = [{ textContent: "" }, { textContent: "" }], a = new Annuncio({ children: regioni });
	const lette = () => regioni.map(r => r.textContent);
	a.raccogli("casa\n");
	a.raccogli(TRADUZIONE + "house\n" + PAROLA);
	a.annuncia();
	assert.deepEqual(lette(), ["Traduzione: house\nParola italiana (* = fine):", ""]);
	regioni[0].textContent = "letto";
	a.annuncia();
	assert.deepEqual(lette(), ["letto", ""], "nothing new: nothing read out again");
	// The second region's text ends in a no-break space: two read-outs in
	// a row never have one text, which a screen reader would say once.
	a.raccogli("gatto\nTermine non trovato\n");
	a.annuncia();
	assert.deepEqual(lette(), ["", "Termine non trovato\u00a0"], "the next read-out: in the other region, marked");
	a.raccogli("topo\nTermine non trovato\n");
	a.annuncia();
	assert.deepEqual(lette(), ["Termine non trovato", ""], "the same read-out again: back in the first, unmarked");
	a.raccogli("x\n");
	a.annuncia();
	assert.deepEqual(lette(), ["", "x\u00a0"]);
	a.raccogli("x".repeat(1e6));
	assert.ok(a.nuovi.length <= 4 * ANNUNCIO_MASSIMO, "a long write is not copied whole");
});

test("a text of the page's own is read out at once, and what the program wrote waits for its wait", () => {
	const regioni = [{ textContent: "" }, { textContent: "" }], a = new Annuncio({ children: regioni });
	const lette = () => regioni.map(r => r.textContent);
	a.raccogli("casa\n" + TRADUZIONE + "house\n" + PAROLA);
	a.dici("i tasti");
	assert.deepEqual(lette(), ["i tasti", ""]);
	a.dici("i tasti");
	assert.deepEqual(lette(), ["", "i tasti\u00a0"], "said again: a text of its own");
	a.annuncia();
	assert.deepEqual(lette(), ["Traduzione: house\nParola italiana (* = fine):", ""]);
});
