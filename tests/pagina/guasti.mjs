// Programs that end badly, in pages of their own that tests/pagina.py
// makes: a write that fails, a trap.
import { T, SEL } from "./comune.mjs";

// What a run that ended badly shows: `errore` after what was typed, marked
// as standard error, and its status on the page and in the status line.
async function finitaMale(s, errore, codice) {
	await s.riga("casa");
	await s.schermoÈ(T.CARICA + T.PAROLA + "casa\n" + errore);
	await s.vale(`[...document.querySelectorAll('${SEL.schermo} .errore')].map(e => e.textContent).join('')`,
		errore, "the screen's standard error");
	await s.finita(codice);
}

// A write that fails as on a full disk: the program's Italian line and its
// status, 1.
async function scritturaFallita(s) {
	await finitaMale(s, T.ERRORE_DI_SCRITTURA, 1);
}

// A program stopped by a trap: the engine's message, and 134, as an abort.
async function trappola(s) {
	await finitaMale(s, "\nguasto di prova\n", 134);
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["una scrittura fallita: la riga di errore e lo stato 1", scritturaFallita, "guasto-scrittura.html"],
	["un programma fermato da una trappola: il messaggio e lo stato 134", trappola, "trappola.html"],
];
