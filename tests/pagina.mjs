// The page's sessions, one table for every engine: each opens the page anew,
// served from the loopback, types into it key by key once the prompt it
// answers is on the screen, and compares what the screen shows with what a
// terminal shows.  Run by tests/pagina.py, which hands it the texts on
// standard input.
//
// usage: node tests/pagina.mjs ENGINE PAGE
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { ATTESA, MOTORI, avvia, elencoDiCoppie, tempoDelSelettore } from "./navigatori.mjs";

const T = JSON.parse(readFileSync(0, "utf-8"));
const PROMPT = [T.PAROLA, T.TRADUZIONE, T.PRIMA, T.ALTRA];
const dorme = ms => new Promise(fatto => setTimeout(fatto, ms));
const SCHERMO = "document.getElementById('uscita').textContent";
const STATO = "document.body.dataset.stato";

// Where two texts first differ, and around it.
function differenza(atteso, visto) {
	let i = 0;
	while (i < atteso.length && i < visto.length && atteso[i] === visto[i])
		i++;
	return `first difference at character ${i}: ${atteso.length} expected, ${visto.length} shown\n` +
		`  expected ${JSON.stringify(atteso.slice(Math.max(0, i - 40), i + 60))}\n` +
		`  shown    ${JSON.stringify(visto.slice(Math.max(0, i - 40), i + 60))}`;
}

// A case that this engine cannot run, and why.
class Salta extends Error {}

// A session's view of the page: the driver's tab, and what the session has
// typed so far, so that it waits for the prompt each line answers.
class Sessione {
	constructor(scheda, server) {
		this.s = scheda;
		this.server = server;
		this.dopo = -1;
		this.problemi = [];
	}

	async apri(nome = "dizionario.html") {
		this.url = this.server.url + nome;
		await this.s.apri(this.url);
	}

	valuta(espressione) {
		return this.s.valuta(espressione);
	}

	// Whether `condizione`, an expression in the page, comes true in time.
	async aspetta(condizione, attesa = ATTESA) {
		for (const fine = Date.now() + attesa; Date.now() < fine; await dorme(50)) {
			if (await this.valuta("!!(" + condizione + ")"))
				return true;
		}
		return false;
	}

	schermo() {
		return this.valuta(SCHERMO);
	}

	// The program waits at a prompt that came after what was last typed.
	async alPrompt() {
		const condizione = `!document.getElementById('ingresso').disabled && ${SCHERMO}.length > ${this.dopo} && ` +
			JSON.stringify(PROMPT) + `.some(p => ${SCHERMO}.endsWith(p))`;
		if (!await this.aspetta(condizione))
			throw new Error("no prompt to answer: the screen ends " + JSON.stringify((await this.schermo()).slice(-200)) +
				", status " + JSON.stringify(await this.valuta(STATO)) + ", the box " +
				(await this.valuta("document.getElementById('ingresso').disabled") ? "disabled" : "enabled"));
	}

	// Types a line at the prompt and Enter; or, with `invio` false, only the
	// text.  The box has the focus, as a user's typing has.
	async riga(testo, invio = true) {
		await this.alPrompt();
		const prima = (await this.schermo()).length;
		await this.valuta("document.getElementById('ingresso').focus()");
		if (testo)
			await this.s.scrivi(testo);
		if (invio)
			await this.s.tasto("Invio");
		// What comes next answers the prompt after this echo; where nothing
		// was typed, it is the prompt already there.
		this.dopo = testo || invio ? prima + testo.length + (invio ? 1 : 0) : prima - 1;
	}

	async schermoÈ(atteso, cosa = "the screen") {
		if (await this.aspetta(`${SCHERMO} === ${JSON.stringify(atteso)}`))
			return true;
		this.problemi.push(cosa + " shows: " + differenza(atteso, await this.schermo()));
		return false;
	}

	async vale(espressione, atteso, cosa) {
		if (await this.aspetta(`(${espressione}) === ${JSON.stringify(atteso)}`, 5000))
			return true;
		this.problemi.push(`${cosa}: ${JSON.stringify(await this.valuta(espressione))}, not ${JSON.stringify(atteso)}`);
		return false;
	}

	async finita(codice) {
		const stato = await this.vale(STATO, String(codice), "the run's status");
		return await this.vale("document.getElementById('stato').textContent",
			T.PAGINA_TERMINATA.replace("%d", codice), "the status line") && stato;
	}

	// A list of the user's own, written to a file and given to the picker.
	elenco(byte) {
		return conUnFile(byte, async file => {
			await this.s.file("#file", file);
			// The picker is done with the file once it is emptied again.
			await this.aspetta("document.getElementById('file').value === ''");
		});
	}
}

// What `fai` returns for a file elenco.txt that holds `byte`, gone after.
async function conUnFile(byte, fai) {
	const cartella = mkdtempSync(path.join(tmpdir(), "elenco-"));
	const file = path.join(cartella, "elenco.txt");
	writeFileSync(file, byte);
	try {
		return await fai(file);
	} finally {
		rmSync(cartella, { recursive: true, force: true });
	}
}

const carica = (...righe) => T.CARICA + T.PAROLA + righe.map(r => r + "\n" + T.TRADUZIONE + T.PAROLA).join("");
const cerca = risposte => risposte.map(([parola, traduzione]) => parola + "\n" +
	(traduzione === null ? T.NON_TROVATO : T.TRADUZIONE + traduzione + "\n") + T.ALTRA).join("");
const CASA = carica("casa house") + "*\n" + T.RICERCA + T.PRIMA;

async function sessioneDelLeggimi(s) {
	for (const r of T.LEGGIMI_RIGHE)
		await s.riga(r);
	await s.schermoÈ(T.LEGGIMI_SCHERMO);
	await s.finita(0);
}

async function elencoDiParole(s) {
	await s.alPrompt();
	await s.s.clicca("#elenco");
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`))
		return s.problemi.push("the word list did not lead to the lookup prompt");
	// Read out after the list: the last two lines, not a prompt a pair.
	await s.vale("document.getElementById('annuncio')?.textContent", "Ricerca nel dizionario\n" + T.PRIMA.trim(),
		"read out after the list");
	const prima = await s.schermo();
	const parole = ["acqua", "città", "perché"];
	for (const p of parole)
		await s.riga(p);
	await s.schermoÈ(prima + cerca(parole.map(p => [p, T.ELENCO[p]])));
	await s.vale("document.getElementById('annuncio')?.textContent",
		T.TRADUZIONE + T.ELENCO["perché"] + "\n" + T.ALTRA.trim(), "read out after perché");
}

async function elencoProprio(s, byte, traduzione) {
	await s.alPrompt();
	await s.elenco(byte);
	await s.riga("casa");
	await s.schermoÈ(carica() + T.TRADUZIONE + T.PAROLA + T.RICERCA + T.PRIMA + cerca([["casa", traduzione]]));
}

async function elencoVuoto(s) {
	await s.alPrompt();
	await s.elenco(new Uint8Array(0));
	for (const r of ["casa house", "*", "casa"])
		await s.riga(r);
	await s.schermoÈ(CASA + cerca([["casa", "house"]]));
}

// A chosen file that cannot be read (one removed after it was chosen, say),
// made so by its read failing in the page: the page says so, gives the
// program nothing, and the run goes on.
async function fileIlleggibile(s) {
	await s.alPrompt();
	await s.valuta("File.prototype.arrayBuffer = () => Promise.reject(new DOMException('letto no', 'NotReadableError'))");
	await s.elenco(Buffer.from("casa città\n*\n"));
	const avviso = T.PAGINA_NON_LEGGIBILE.replace("%s", "elenco.txt");
	await s.vale("document.getElementById('stato').textContent", avviso, "the status line");
	if (!await s.schermoÈ(T.CARICA + T.PAROLA + avviso + "\n"))
		return;
	// The notice stands after the prompt, which still waits for its word.
	await s.valuta("document.getElementById('ingresso').focus()");
	await s.s.scrivi("casa house");
	await s.s.tasto("Invio");
	s.dopo = (T.CARICA + T.PAROLA + avviso + "\ncasa house\n").length;
	for (const r of ["*", "casa"])
		await s.riga(r);
	await s.schermoÈ(T.CARICA + T.PAROLA + avviso + "\ncasa house\n" + T.TRADUZIONE + T.PAROLA + "*\n" + T.RICERCA +
		T.PRIMA + cerca([["casa", "house"]]));
}

// Ended at the loading prompt: the program goes to its lookup, which the
// end of input ends too.
async function fineSuRigaVuota(s, fine) {
	await s.riga("casa house");
	await s.alPrompt();
	await fine(s);
	await s.schermoÈ(carica("casa house") + T.RICERCA + T.PRIMA);
	await s.finita(0);
}

async function ctrlDDopoUnaParola(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("ca", false);
	await s.s.ctrl("d");
	await s.vale("document.getElementById('ingresso').value", "", "the box after Ctrl-D");
	await s.s.scrivi("sa");
	await s.s.tasto("Invio");
	await s.schermoÈ(CASA + "ca" + cerca([["sa", "house"]]));
}

async function bottoneDopoUnaParola(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("casa", false);
	await s.s.clicca("#fine");
	await s.schermoÈ(CASA + "casa" + T.TRADUZIONE + "house\n" + T.ALTRA);
	await s.vale("document.getElementById('ingresso').value", "", "the box after the button");
	await s.finita(0);
}

async function nuovaEsecuzione(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("casa");
	await s.alPrompt();
	await s.s.ctrl("d");
	if (!await s.finita(0))
		return;
	await s.s.clicca("#nuova");
	s.dopo = -1;
	if (!await s.schermoÈ(T.CARICA + T.PAROLA, "the new run"))
		return;
	await s.riga("", false);
	await s.s.tasto("Su");
	await s.vale("document.getElementById('ingresso').value", "", "the box after ↑ in a new run");
	for (const r of ["*", "casa", "*"])
		await s.riga(r);
	await s.schermoÈ(carica() + "*\n" + T.RICERCA + T.PRIMA + cerca([["casa", null]]) + "*\n");
	await s.finita(0);
}

// 80,001 bytes of translation, whose 65,524th byte after the answer's first
// is the first of an accented letter's two: the program's output block ends
// there, so the letter comes in two writes and must show whole.  A line
// this long is put into the box at once, then sent with Enter.
async function letteraSpezzata(s) {
	const traduzione = "x" + "à".repeat(40000);
	await s.alPrompt();
	await s.valuta(`document.getElementById('ingresso').value = ${JSON.stringify("a " + traduzione)}`);
	await s.riga("", true);
	s.dopo += ("a " + traduzione).length;
	await s.riga("*");
	await s.riga("a");
	await s.schermoÈ(carica("a " + traduzione) + "*\n" + T.RICERCA + T.PRIMA + cerca([["a", traduzione]]));
}

async function storia(s) {
	const scatola = "document.getElementById('ingresso').value";
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("cas", false);
	const passi = [["Su", "*"], ["Su", "casa house"], ["Su", "casa house"], ["Giu", "*"], ["Giu", "cas"], ["Giu", "cas"]];
	for (const [tasto, atteso] of passi) {
		await s.s.tasto(tasto);
		if (!await s.vale(scatola, atteso, `the box after ${passi.map(p => p[0]).join(" ")} up to ${tasto}`))
			return;
	}
	await s.s.scrivi("a");
	await s.s.tasto("Invio");
	await s.riga("", false);
	await s.s.tasto("Su");
	await s.vale(scatola, "casa", "the box after ↑ at the next prompt");
	await s.s.tasto("Invio");
	await s.schermoÈ(CASA + cerca([["casa", "house"], ["casa", "house"]]));
}

async function nonParte(s) {
	await s.vale("document.getElementById('stato').textContent", T.PAGINA_NON_PARTE, "the status line");
	await s.vale(SCHERMO, T.PAGINA_NON_PARTE + "\n", "the screen");
	for (const controllo of ["ingresso", "fine", "elenco", "file"])
		await s.vale(`document.getElementById('${controllo}').disabled`, true, `#${controllo} disabled`);
}

async function schermoDelTelefono(s) {
	await s.s.dimensioni(390, 844);
	try {
		await telefono(s);
	} finally {
		await s.s.dimensioni(1280, 900);
	}
}

async function telefono(s) {
	await s.apri();
	const larghezza = await s.valuta("innerWidth");
	if (larghezza !== 390)
		throw new Salta(`the engine's window cannot be made 390 px wide: its page is ${larghezza} px wide`);
	await s.vale("document.documentElement.scrollWidth <= innerWidth", true, "no sideways scrolling");
	await s.vale(`[...document.querySelectorAll('input, button:not([hidden]), pre')]
		.every(e => e.getBoundingClientRect().right <= innerWidth && e.getBoundingClientRect().left >= 0)`, true,
		"every control within the screen's width");
	for (const r of ["casa house", "*", "casa"])
		await s.riga(r);
	await s.schermoÈ(CASA + cerca([["casa", "house"]]));
}

// The output, once it overflows, takes the focus by keyboard (Shift-Tab from
// the box) and scrolls with the keys.
async function tastiera(s) {
	await s.alPrompt();
	await s.s.clicca("#elenco");
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`))
		return s.problemi.push("the word list did not lead to the lookup prompt");
	const uscita = "document.getElementById('uscita')";
	if (!await s.vale(`${uscita}.scrollHeight > ${uscita}.clientHeight`, true, "the output overflows"))
		return;
	await s.valuta("document.getElementById('ingresso').focus()");
	await s.s.tasto("IndietroTab");
	if (!await s.vale("document.activeElement.id", "uscita", "the focus after Shift-Tab from the box"))
		return;
	const giu = await s.valuta(`${uscita}.scrollTop`);
	await s.s.tasto("PaginaSu");
	await s.vale(`${uscita}.scrollTop < ${giu}`, true, "scrolled back by Page Up");
	await s.s.tasto("Inizio");
	await s.vale(`${uscita}.scrollTop`, 0, "the output's top after Home");
}

// Milliseconds from the picker's change to the lookup prompt, for a list of
// `coppie` pairs, measured in the page.
async function tempoDiCaricamento(s, coppie) {
	await s.apri();
	return conUnFile(elencoDiCoppie(coppie), file => tempoDelSelettore(s.s, file, T.PRIMA));
}

// Four times the list takes less than eight times as long: a screen laid
// out again at each write of the program grows with the square.
const PICCOLO = 40000, GRANDE = 160000, MARGINE = 8;
async function crescita(s) {
	const piccolo = await tempoDiCaricamento(s, PICCOLO);
	const grande = await tempoDiCaricamento(s, GRANDE);
	console.log(`  ${PICCOLO} pairs ${piccolo.toFixed(0)} ms, ${GRANDE} pairs ${grande.toFixed(0)} ms: ` +
		`${(grande / piccolo).toFixed(2)}x`);
	if (grande > MARGINE * Math.max(piccolo, 50))
		s.problemi.push(`${GRANDE} pairs took ${(grande / piccolo).toFixed(1)} times as long as ${PICCOLO}` +
			` (${grande.toFixed(0)} against ${piccolo.toFixed(0)} ms), more than ${MARGINE} times`);
	const schermo = await s.schermo();
	if (schermo.length > 250000 || !schermo.endsWith(T.PAROLA + T.RICERCA + T.PRIMA))
		s.problemi.push(`the screen after ${GRANDE} pairs holds ${schermo.length} characters and ends ` +
			JSON.stringify(schermo.slice(-120)));
}

async function rigoroso(s) {
	await s.vale("document.scripts[0].text.trimStart().startsWith('\"use strict\";')", true,
		"the script starts with its directive");
}

// axe-core in the page, as web developers run it: violations, by rule.
const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf-8");
async function axe(s) {
	if (!await s.valuta("typeof axe !== 'undefined'"))
		await s.valuta(`(() => { ${AXE}; window.axe = axe; })()`);
	const violazioni = await s.valuta(`axe.run(document, { resultTypes: ['violations'] }).then(r => r.violations.map(v =>
		v.id + ' (' + v.impact + '): ' + v.nodes.map(n => n.target.join(' ')).join(', ')))`);
	if (violazioni.length)
		s.problemi.push("axe-core finds " + violazioni.join("; "));
	return violazioni;
}

const CASI = [
	// name, session, the page to open (null: the session opens it)
	["la sessione del README", sessioneDelLeggimi],
	["l'elenco di parole, poi acqua, città e perché", elencoDiParole],
	["un elenco proprio in UTF-8", s => elencoProprio(s, Buffer.from("casa città\n*\n", "utf-8"), "città")],
	["un elenco proprio in Latin-1", s => elencoProprio(s, Buffer.from("casa città\n*\n", "latin1"), "citt\ufffd")],
	["un elenco proprio vuoto", elencoVuoto],
	["un file scelto che non si legge", fileIlleggibile],
	// As the page says beside the picker: the bytes as they are.
	["un elenco proprio con il BOM, che resta alla prima parola",
		s => elencoProprio(s, Buffer.from("\ufeffcasa città\n*\n", "utf-8"), null)],
	["Ctrl-D su una riga vuota", s => fineSuRigaVuota(s, s => s.s.ctrl("d"))],
	["Ctrl-D dopo una parola", ctrlDDopoUnaParola],
	["il bottone di fine su una riga vuota", s => fineSuRigaVuota(s, s => s.s.clicca("#fine"))],
	["il bottone di fine dopo una parola scritta", bottoneDopoUnaParola],
	["una nuova esecuzione", nuovaEsecuzione],
	["una lettera accentata in due scritture", letteraSpezzata],
	["la storia delle righe con le frecce", storia],
	["una pagina il cui WebAssembly non parte", nonParte, "senza-wasm.html"],
	["uno schermo da telefono", schermoDelTelefono, null],
	["lo schermo con la tastiera", tastiera],
	["il tempo cresce con l'elenco, non col suo quadrato", crescita, null],
	["lo script in modalità rigorosa", rigoroso],
	["axe-core al primo prompt", async s => { await s.alPrompt(); await axe(s); }],
	["axe-core dopo la sessione del README", async s => { await sessioneDelLeggimi(s); await axe(s); }],
	["axe-core con lo schermo che trabocca", async s => { await tastiera(s); await axe(s); }],
];

// The page, and the same page whose policy forbids WebAssembly, from the
// loopback; every request the server gets is kept.
function servi(pagina) {
	const html = readFileSync(pagina, "utf-8");
	const senza = html.replace(" 'wasm-unsafe-eval'", "");
	if (senza === html)
		throw new Error(pagina + " has no 'wasm-unsafe-eval' in its policy to take away");
	const pagine = { "/dizionario.html": html, "/senza-wasm.html": senza };
	const server = createServer((richiesta, risposta) => {
		const corpo = pagine[richiesta.url];
		risposta.writeHead(corpo ? 200 : 404, { "Content-Type": "text/html; charset=utf-8" });
		risposta.end(corpo || "");
	});
	return new Promise(fatto => server.listen(0, "127.0.0.1", () => {
		server.url = `http://127.0.0.1:${server.address().port}/`;
		fatto(server);
	}));
}

// Passed, failed and skipped, with the closing line CTest's log shows.
class Conteggio {
	constructor() {
		this.passati = this.falliti = this.saltati = 0;
	}

	esito(nome, problemi) {
		if (problemi.length) {
			this.falliti++;
			console.log("FAIL: " + nome);
			for (const p of problemi)
				console.log("  " + String(p).replaceAll("\n", "\n  "));
		} else {
			this.passati++;
		}
	}

	salta(nome, perche) {
		this.saltati++;
		console.log(`SKIP: ${nome}: ${perche}`);
	}

	chiudi() {
		console.log(`${this.passati} passed, ${this.falliti} failed` + (this.saltati ? `, ${this.saltati} skipped` : ""));
		process.exitCode = this.falliti || !this.passati ? 1 : 0;
	}
}

async function main() {
	const [motore, pagina] = process.argv.slice(2);
	if (!MOTORI.includes(motore) || !pagina)
		throw new Error("usage: node tests/pagina.mjs ENGINE PAGE, ENGINE one of " + MOTORI.join(", "));
	const server = await servi(pagina);
	const navigatore = await avvia(motore);
	const conteggio = new Conteggio();
	console.log(`${motore}: ${await navigatore.versione()}`);
	const scelti = process.env.DIZIONARIO_CASI ? new RegExp(process.env.DIZIONARIO_CASI) : null;
	let ciechi = 0;  // cases whose requests the engine could not tell
	try {
		for (const [nome, prova, apri = "dizionario.html"] of CASI) {
			if (scelti && !scelti.test(nome))
				continue;
			const inizio = Date.now();
			const scheda = await navigatore.scheda();
			const s = new Sessione(scheda, server);
			try {
				if (apri)
					await s.apri(apri);
				await prova(s);
			} catch (errore) {
				if (!(errore instanceof Salta)) {
					s.problemi.push(errore.stack || String(errore));
				} else {
					conteggio.salta(nome, errore.message);
					await scheda.chiudi();
					continue;
				}
			}
			conteggio.esito(`${nome} (${((Date.now() - inizio) / 1000).toFixed(1)} s)`, s.problemi);
			// Where the engine reports requests, it must have reported the
			// page's own, and no other.
			const viste = scheda.richieste();
			if (viste === null || !viste.includes(s.url)) {
				ciechi++;
			} else {
				const altre = viste.filter(u => u !== s.url);
				conteggio.esito(nome + ": nessuna richiesta in rete", altre.length ? ["the page asked for " + altre.join(", ")] : []);
			}
			await scheda.chiudi();
		}
		if (ciechi)
			conteggio.salta(`nessuna richiesta in rete, in ${ciechi} casi`, "this engine does not report the page's requests");
	} finally {
		await navigatore.chiudi();
		server.close();
	}
	conteggio.chiudi();
}

await main();
