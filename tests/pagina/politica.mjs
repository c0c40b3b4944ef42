// The page's policy and what it forbids: no WebAssembly, no script, a
// changed script, Trusted Types, the form; strict mode and a clean console.
import { T, MOTORE, dorme, E, SCHERMO, STATO, RIGA_DI_STATO, SCATOLA, Visto } from "./comune.mjs";
import { SENZA_SCRIPT, Salta } from "../navigatori.mjs";

const DISABILITATI = `[${E.riga}, ${E.fine}, ${E.ferma}, ${E.elenco}, ${E.file}].every(e => e.disabled)`;

async function nonParte(s) {
	await s.vale(RIGA_DI_STATO, T.PAGINA_NON_PARTE, "the status line");
	await s.vale(SCHERMO, T.PAGINA_NON_PARTE + "\n", "the screen");
	await s.vale(DISABILITATI, true, "every control disabled");
	await s.vale(`${STATO} + ' ' + ${E.nuova}.disabled`, "non-avviato true",
		"the page's state, and the new run's button disabled");
}

// With scripting off, the page says it needs it, and nothing can be typed
// or sent.
async function senzaScript(s) {
	await s.vale(SCHERMO, T.PAGINA_SENZA_SCRIPT, "the screen");
	await s.vale(DISABILITATI, true, "every control disabled");
	// By keyboard: a click waits for the page's own scripts.
	await s.s.tasto("Tab");
	await s.s.tasto("Tab");
	await s.s.scrivi("casa");
	await s.s.tasto("Invio");
	await dorme(500);
	await s.vale(SCATOLA, "", "the box after typing");
}

// The page's policy lets in its one script and one style by their SHA-256,
// and nothing inline besides; the hashes are those of what the page holds,
// as the engine reads it.
async function politicaConImpronte(s) {
	await s.alPrompt();
	const esito = await s.valuta(`(async () => {
		const politica = document.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
		const impronta = async testo => "'sha256-" + btoa(String.fromCharCode(...new Uint8Array(
			await crypto.subtle.digest("SHA-256", new TextEncoder().encode(testo))))) + "'";
		const direttive = Object.fromEntries(politica.split(";").map(d => d.trim().split(/\\s+/)).map(([n, ...v]) => [n, v.join(" ")]));
		const attese = {
			"script-src": (await Promise.all([...document.scripts].map(s => impronta(s.text)))).join(" ") + " 'wasm-unsafe-eval'",
			"style-src": await impronta(document.querySelector("style").textContent),
		};
		const problemi = Object.entries(attese).filter(([n, v]) => direttive[n] !== v).map(([n, v]) => n + " is " + direttive[n] + ", not " + v);
		if (politica.includes("unsafe-inline"))
			problemi.push("the policy has 'unsafe-inline'");
		if (document.scripts.length !== 2 || document.querySelectorAll("style").length !== 1)
			problemi.push("the page has not its two scripts and one style");
		return problemi.join("; ");
	})()`);
	if (esito)
		throw new Visto("the policy against the page: " + esito);
}

// A page whose script was changed after it was made does not start: the
// screen says that the page is damaged, not that JavaScript is off.
async function scriptCambiato(s) {
	await dorme(1500);
	await s.vale(`${SCHERMO} + " " + ${E.riga}.disabled + " " + ${RIGA_DI_STATO}.length`,
		T.PAGINA_DANNEGGIATA + " true 0", "the screen, the box disabled and the status line, after 1.5 s");
}

// The first prompt, in an engine with Trusted Types; Chromium must have
// them, another without them skips the case.
async function alPromptConTipiFidati(s) {
	await s.alPrompt();
	if (!await s.valuta("'trustedTypes' in window")) {
		if (MOTORE === "chromium")
			throw new Visto("Chromium has no window.trustedTypes");
		throw new Salta("this engine has no Trusted Types");
	}
}

// Trusted Types, where the engine has them: a string given to a sink that
// makes HTML or runs script throws; Chromium must have them.
const POZZI = [
	"document.body.innerHTML = '<b>x</b>'",
	"document.body.outerHTML = '<b>x</b>'",
	"document.body.insertAdjacentHTML('beforeend', '<b>x</b>')",
	"document.write('<b>x</b>')",
	"setTimeout('window.eseguito = true')",
	"document.createElement('script').text = 'window.eseguito = true'",
];
async function tipiFidati(s) {
	await alPromptConTipiFidati(s);
	for (const pozzo of POZZI)
		await s.vale(`(() => {
			try {
				${pozzo};
			} catch (errore) {
				return errore.name;
			}
			return "no error";
		})()`, "TypeError", pozzo);
	await s.vale(`!window.eseguito && ${SCHERMO}.endsWith(${JSON.stringify(T.PAROLA)})`, true, "nothing ran, and the page stands");
}

// The page's Trusted Types policy lets through its own script's URL, for
// its worker, and no other; a worker from a plain string is refused.  The
// policy is caught as the page makes it, in a page of its own.
async function politicaDelCopione(s) {
	await alPromptConTipiFidati(s);
	await s.vale(`(() => {
		const prova = url => { try { window.politica.createScriptURL(url); return "passa"; } catch (e) { return e.name; } };
		return [prova("blob:" + location.origin + "/altro"), prova("data:text/javascript,1"),
			prova("https://esempio.invalid/x.js")].join();
	})()`, "TypeError,TypeError,TypeError", "other URLs through the page's policy");
	await s.vale(`(() => {
		try {
			new Worker("data:text/javascript,1");
			return "started";
		} catch (errore) {
			return errore.name;
		}
	})()`, "TypeError", "a worker made from a string");
}

// The policy forbids sending the form, whatever sends it.
async function moduloVietato(s) {
	await s.alPrompt();
	// Firefox throws where the policy forbids it.
	await s.valuta(`(() => {
		try {
			HTMLFormElement.prototype.submit.call(${E.modulo});
		} catch {}
	})()`);
	await dorme(500);
	await s.vale(`${SCHERMO}.endsWith(${JSON.stringify(T.PAROLA)}) + ' ' + location.href`, "true " + s.url,
		"the page after the form was sent");
}

// Nothing logged, from the server and from disk.
async function console_(s) {
	if (s.s.console() === null)
		throw new Salta("WebDriver does not report what the engine logs");
	await s.alPrompt();
	await s.apri(T.PAGINA_FILE);
	s.dopo = -1;
	await s.alPrompt();
	await dorme(500);
	if (s.s.console().length)
		throw new Visto("logged: " + s.s.console().join("; "));
}

async function rigoroso(s) {
	await s.vale("document.scripts[1].text.trimStart().startsWith('\"use strict\";')", true,
		"the script starts with its directive");
}

// name, case, the page to open (null: the case opens it), the tab's kind
export const CASI = [
	["una pagina il cui WebAssembly non parte", nonParte, "senza-wasm.html"],
	["una pagina senza script", senzaScript, "dizionario.html", SENZA_SCRIPT],
	["la politica vieta di mandare il modulo", moduloVietato],
	["la politica dei Trusted Types lascia passare solo lo script della pagina", politicaDelCopione,
		"politica-in-vista.html"],
	["la politica ammette lo script e lo stile della pagina per le loro impronte, e niente inline", politicaConImpronte],
	["uno script cambiato di un byte dopo che la pagina è fatta non parte, e la pagina si dice danneggiata", scriptCambiato,
		"cambiata.html"],
	["i Trusted Types: una stringa data a innerHTML e agli altri pozzi lancia un errore", tipiFidati],
	["nessun errore né avviso in console, dal server e dal disco", console_],
	["lo script in modalità rigorosa", rigoroso],
];
