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

test("read out once, and only what came since", () => {
	const regione = { textContent: "" }, a = new Annuncio(regione);
	a.raccogli("casa\n");
	a.raccogli(TRADUZIONE + "house\n" + PAROLA);
	a.annuncia();
	assert.equal(regione.textContent, "Traduzione: house\nParola italiana (* = fine):");
	regione.textContent = "letto";
	a.annuncia();
	assert.equal(regione.textContent, "letto", "nothing new: nothing read out again");
	a.raccogli("x".repeat(1e6));
	assert.ok(a.nuovi.length <= 4 * ANNUNCIO_MASSIMO, "a long write is not copied whole");
});
