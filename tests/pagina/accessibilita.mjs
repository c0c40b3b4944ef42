// Accessibility as axe-core finds it, in light and dark mode, and what a
// screen reader is handed.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { T, E, ID, SEL, ANNUNCIO, Visto } from "./comune.mjs";
import { sessioneDelLeggimi } from "./dialogo.mjs";
import { tastiera } from "./schermo.mjs";
import { FORZATI, SCURO } from "../navigatori.mjs";

// Dark mode: a dark page, and axe-core finds nothing, at the first prompt
// and after the README's session.
async function scuro(s) {
	await s.alPrompt();
	await s.vale(`(() => {
		const [r, g, b] = getComputedStyle(document.body).backgroundColor.match(/\\d+/g).map(Number);
		return 0.2126 * r + 0.7152 * g + 0.0722 * b < 64;
	})()`, true, "a dark background");
	await axe(s);
	await sessioneDelLeggimi(s);
	await axe(s);
}

// axe-core in the page, as web developers run it: violations, by rule.
const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf-8");
async function axe(s) {
	if (!await s.valuta("typeof axe !== 'undefined'"))
		await s.valuta(`(() => { ${AXE}; window.axe = axe; })()`);
	const violazioni = await s.valuta(`axe.run(document, { resultTypes: ['violations'] }).then(r => r.violations.map(v =>
		v.id + ' (' + v.impact + '): ' + v.nodes.map(n => n.target.join(' ')).join(', ')))`);
	if (violazioni.length)
		throw new Visto("axe-core finds " + violazioni.join("; "));
	return violazioni;
}

// In forced colours the screen keeps its frame, and the program's errors
// and the page's own lines stay apart from its text; the screen, focused
// at the run's end, shows its ring, in every engine.
async function coloriForzati(s) {
	await s.riga("casa house");
	await s.s.ctrl("c");
	await s.finita(130);
	await s.vale(`matchMedia("(forced-colors: active)").matches`, true, "forced colours");
	await s.valuta(`${E.schermo}.append(Object.assign(document.createElement("span"), { className: "errore", textContent: "x" }),
		Object.assign(document.createElement("span"), { className: "pagina", textContent: "y" }))`);
	await s.vale(`(() => {
		const stile = e => getComputedStyle(e), testo = stile(${E.schermo});
		const [errore, pagina] = ["errore", "pagina"].map(c => stile(${E.schermo}.querySelector("." + c)));
		const come = e => [e.fontWeight, e.fontStyle, e.textDecorationLine].join(" ");
		return [parseFloat(testo.borderTopWidth) > 0, come(errore) !== come(testo), come(pagina) !== come(testo),
			come(errore) !== come(pagina)].join();
	})()`, "true,true,true,true", "the screen's frame, and errors and the page's lines set apart");
}

async function anello(s) {
	await s.riga("casa house");
	await s.s.clicca(SEL.ferma);
	await s.finita(130);
	await s.vale(`document.activeElement.id + ' ' + getComputedStyle(${E.schermo}).outlineStyle`, ID.schermo + " solid",
		"the focus at the run's end, and its ring");
}

// Two answers alike in a row are both read out: Orca says a read-out once
// whose text is the one before's, so the second's text is its own.
async function dueUguali(s) {
	await s.riga("casa house");
	await s.riga("*");
	const testi = [];
	for (const parola of ["gatto", "topo"]) {
		await s.riga(parola);
		await s.alPrompt();
		await s.vale(ANNUNCIO, T.NON_TROVATO + T.ALTRA.trim(), "read out after " + parola);
		testi.push(await s.valuta(`${E.annuncio}.textContent`));
	}
	if (testi[0] === testi[1])
		throw new Visto("both read-outs' text is " + JSON.stringify(testi[0]));
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["i colori forzati: lo schermo ha la sua cornice, e gli errori si distinguono", coloriForzati, "dizionario.html",
		FORZATI],
	["lo schermo, col fuoco alla fine dell'esecuzione, mostra il suo anello", anello],
	["due risposte uguali di fila: la seconda lettura ha un testo suo", dueUguali],
	["axe-core al primo prompt", async s => { await s.alPrompt(); await axe(s); }],
	["il modo scuro, e axe-core", scuro, "dizionario.html", SCURO],
	["axe-core dopo la sessione del README", async s => { await sessioneDelLeggimi(s); await axe(s); }],
	["axe-core con lo schermo che trabocca", async s => { await tastiera(s); await axe(s); }],
];
