// Accessibility as axe-core finds it, in light and dark mode.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { Visto } from "./comune.mjs";
import { sessioneDelLeggimi } from "./dialogo.mjs";
import { tastiera } from "./schermo.mjs";
import { SCURO } from "../navigatori.mjs";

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

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["axe-core al primo prompt", async s => { await s.alPrompt(); await axe(s); }],
	["il modo scuro, e axe-core", scuro, "dizionario.html", SCURO],
	["axe-core dopo la sessione del README", async s => { await sessioneDelLeggimi(s); await axe(s); }],
	["axe-core con lo schermo che trabocca", async s => { await tastiera(s); await axe(s); }],
];
