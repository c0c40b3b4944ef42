// The page's sessions, one table for every engine: each opens the page anew,
// served from the loopback, types into it key by key once the prompt it
// answers is on the screen, and compares what the screen shows with what a
// terminal shows.  Not started alone: tests/pagina.py starts it, with the
// texts it compares against as JSON on its standard input, and the cases
// it runs picked by DIZIONARIO_CASI=REGEX, as in every driver:
//
//   DIZIONARIO_CASI=storia python3 tests/pagina.py chromium build-wasi/dizionario.html
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { ATTESA, COMUNE, MOTORI, SCURO, SENZA_SCRIPT, Salta, avvia, elencoDiCoppie, tempoDelSelettore }
	from "./navigatori.mjs";

const T = JSON.parse(readFileSync(0, "utf-8"));
const [MOTORE, PAGINA] = process.argv.slice(2);
const PROMPT = [T.PAROLA, T.TRADUZIONE, T.PRIMA, T.ALTRA];
const dorme = ms => new Promise(fatto => setTimeout(fatto, ms));
const SCHERMO = "document.getElementById('uscita').textContent";
const STATO = "document.body.dataset.stato";
const RIGA_DI_STATO = "document.getElementById('stato').textContent";
const ANNUNCIO = "document.getElementById('annuncio').textContent";
const SCATOLA = "document.getElementById('ingresso').value";

// Where two texts first differ, and around it.
function differenza(atteso, visto) {
	let i = 0;
	while (i < atteso.length && i < visto.length && atteso[i] === visto[i])
		i++;
	return `first difference at character ${i}: ${atteso.length} expected, ${visto.length} shown\n` +
		`  expected ${JSON.stringify(atteso.slice(Math.max(0, i - 40), i + 60))}\n` +
		`  shown    ${JSON.stringify(visto.slice(Math.max(0, i - 40), i + 60))}`;
}

// A session's view of the page: the driver's tab, and what the session has
// typed so far, so that it waits for the prompt each line answers.
class Sessione {
	constructor(scheda, server) {
		this.s = scheda;
		this.server = server;
		this.dopo = -1;
		this.problemi = [];
		this.aperti = [];
	}

	// The page from the server, by name, or from disk, by path.
	async apri(nome = "dizionario.html") {
		this.url = nome.startsWith("/") ? pathToFileURL(nome).href : this.server.url + nome;
		this.aperti.push(this.url);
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

	async vale(espressione, atteso, cosa, attesa = 5000) {
		if (await this.aspetta(`(${espressione}) === ${JSON.stringify(atteso)}`, attesa))
			return true;
		this.problemi.push(`${cosa}: ${JSON.stringify(await this.valuta(espressione))}, not ${JSON.stringify(atteso)}`);
		return false;
	}

	// `dopo`: what the status line says after the status, a regular
	// expression's text; `attesa`, how long the run may take to end.
	async finita(codice, dopo = "", attesa = 5000) {
		const stato = await this.vale(STATO, String(codice), "the run's status", attesa);
		const riga = T.PAGINA_TERMINATA.replace("%d", codice).replace(/[.()]/g, "\\$&") + (dopo && " " + dopo);
		return await this.vale(`/^${riga}$/.test(${RIGA_DI_STATO}) || ${RIGA_DI_STATO}`, true, "the status line") && stato;
	}

	// A list of the user's own, written to a file and given to the picker;
	// the file stays until the case ends.  What comes next waits for what
	// the program does with it, or is typed at once: the page must hand the
	// list over first.
	async elenco(byte) {
		this.cartella ??= mkdtempSync(path.join(tmpdir(), "elenco-"));
		const file = path.join(this.cartella, "elenco.txt");
		writeFileSync(file, byte);
		await this.s.file("#file", file);
	}

	async chiudi() {
		try {
			await this.s?.chiudi();
		} finally {
			if (this.cartella)
				rmSync(this.cartella, { recursive: true, force: true });
		}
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
const lettura = (nome, percento) => T.PAGINA_IN_LETTURA.replace("%s", nome).replace("%d", percento).replace("%%", "%");

// The lists are offered first, as `cat LIST -` gives one: not once
// something is typed.
const LISTE = "['elenco', 'file'].map(id => document.getElementById(id).disabled).join()";
async function sessioneDelLeggimi(s) {
	const [prima, ...altre] = T.LEGGIMI_RIGHE;
	await s.riga(prima);
	await s.vale(LISTE, "true,true", "the list button and picker disabled after a line");
	for (const r of altre)
		await s.riga(r);
	await s.schermoÈ(T.LEGGIMI_SCHERMO);
	await s.finita(0);
}

async function elencoDiParole(s) {
	await s.alPrompt();
	await s.vale(LISTE, "false,false", "the list button and picker at the first prompt");
	await s.s.clicca("#elenco");
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`))
		return s.problemi.push("the word list did not lead to the lookup prompt");
	await s.vale(LISTE, "true,true", "the list button and picker after the list");
	// Read out after the list: the last two lines, not a prompt a pair.
	await s.vale(ANNUNCIO, "Ricerca nel dizionario\n" + T.PRIMA.trim(), "read out after the list");
	const prima = await s.schermo();
	const parole = ["acqua", "città", "perché"];
	for (const p of parole)
		await s.riga(p);
	await s.schermoÈ(prima + cerca(parole.map(p => [p, T.ELENCO[p]])));
	await s.vale(ANNUNCIO, T.TRADUZIONE + T.ELENCO["perché"] + "\n" + T.ALTRA.trim(), "read out after perché");
}

// The picker, which a user reaches first, hands the focus to the box and is
// emptied once it has handed the list over.
async function elencoProprio(s, byte, traduzione) {
	await s.alPrompt();
	await s.valuta("document.getElementById('file').focus()");
	await s.elenco(byte);
	const caricato = carica() + T.TRADUZIONE + T.PAROLA + T.RICERCA + T.PRIMA;
	if (!await s.schermoÈ(caricato, "the screen after the list"))
		return;
	await s.vale("document.activeElement.id + ' ' + document.getElementById('file').value", "ingresso ",
		"the focus, and the picker's value, after the list");
	await s.riga("casa");
	await s.schermoÈ(caricato + cerca([["casa", traduzione]]));
}

// 30 pairs and no final *: the list's prompts stand on one line, and what
// is read out is the prompt that waits, once.
async function elencoSenzaFine(s) {
	await s.alPrompt();
	await s.elenco(elencoDiCoppie(30).subarray(0, -2));
	if (!await s.schermoÈ(carica() + (T.TRADUZIONE + T.PAROLA).repeat(30), "the screen after the list"))
		return;
	await s.vale(ANNUNCIO, T.PAROLA.trim(), "read out after the list");
}

// A file chosen, lines typed and the end button while it is read: the
// program gets the file, then the lines, then the end.  The test holds the
// file's read until all that is done.
async function fileInLettura(s) {
	await s.alPrompt();
	await s.valuta(`(() => {
		const leggi = Blob.prototype.arrayBuffer;
		Blob.prototype.arrayBuffer = function () {
			return new Promise(fatto => { window.rilascia = () => fatto(leggi.call(this)); });
		};
	})()`);
	await s.elenco(Buffer.from("casa house\ncane dog\n"));
	if (!await s.vale("typeof window.rilascia", "function", "the page reading the file (with arrayBuffer)"))
		return;
	await s.vale(RIGA_DI_STATO, lettura("elenco.txt", 0), "the status line while the file is read");
	await s.vale(LISTE, "true,true", "the list button and picker while the file is read");
	await s.valuta("document.getElementById('ingresso').focus()");
	for (const r of ["*", "cane"]) {
		await s.s.scrivi(r);
		await s.s.tasto("Invio");
	}
	await s.s.clicca("#fine");
	// The input has ended; the run has not, until the program has.
	await s.vale(`document.getElementById('nuova').hidden + ' ' + ${RIGA_DI_STATO}`,
		"true " + lettura("elenco.txt", 0), "the new run's button, and the status line, while the file is read");
	await s.valuta("window.rilascia()");
	await s.schermoÈ(carica() + "*\ncane\n" + (T.TRADUZIONE + T.PAROLA).repeat(2) + T.RICERCA + T.PRIMA +
		T.TRADUZIONE + "dog\n" + T.ALTRA);
	await s.finita(0);
}

async function elencoVuoto(s) {
	await s.alPrompt();
	await s.elenco(new Uint8Array(0));
	for (const r of ["casa house", "*", "casa"])
		await s.riga(r);
	await s.schermoÈ(CASA + cerca([["casa", "house"]]));
	await s.vale(LISTE, "true,true", "the list button and picker after the empty list and a line");
}

// A chosen file that cannot be read (one removed after it was chosen, say),
// made so by its read failing in the page: the page says so, gives the
// program nothing, and the run goes on.
async function fileIlleggibile(s) {
	await s.alPrompt();
	await s.valuta("Blob.prototype.arrayBuffer = () => Promise.reject(new DOMException('letto no', 'NotReadableError'))");
	await s.elenco(Buffer.from("casa città\n*\n"));
	const avviso = T.PAGINA_NON_LEGGIBILE.replace("%s", "elenco.txt");
	await s.vale(RIGA_DI_STATO, avviso, "the status line");
	if (!await s.schermoÈ(T.CARICA + T.PAROLA + avviso + "\n"))
		return;
	// The notice stands after the prompt, which still waits for its word.
	await s.valuta("document.getElementById('ingresso').focus()");
	await s.s.scrivi("casa house");
	await s.s.tasto("Invio");
	s.dopo = (T.CARICA + T.PAROLA + avviso + "\ncasa house\n").length;
	// The status line has read the notice out; the live region does not again.
	await s.alPrompt();
	await s.vale(ANNUNCIO, T.PAROLA.trim(), "read out after the next line");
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
	await s.vale(SCATOLA, "", "the box after Ctrl-D");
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
	await s.vale(SCATOLA, "", "the box after the button");
	await s.finita(0);
}

// A new run goes on below the run before, under the page's own line.
async function nuovaEsecuzione(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("casa");
	await s.alPrompt();
	await s.s.ctrl("d");
	if (!await s.finita(0))
		return;
	const prima = CASA + cerca([["casa", "house"]]) + "\n" + T.PAGINA_NUOVA + "\n";
	await s.s.clicca("#nuova");
	s.dopo = prima.length;
	if (!await s.schermoÈ(prima + T.CARICA + T.PAROLA, "the new run"))
		return;
	// The box has the focus, and the last run's status is gone.
	await s.vale(`document.activeElement.id + ' ' + ${STATO} + ' ' + JSON.stringify(${RIGA_DI_STATO})`,
		'ingresso undefined ""', "the focus, the status and the status line in the new run");
	await s.riga("", false);
	await s.s.tasto("Su");
	await s.vale(SCATOLA, "", "the box after ↑ in a new run");
	for (const r of ["*", "casa", "*"])
		await s.riga(r);
	await s.schermoÈ(prima + carica() + "*\n" + T.RICERCA + T.PRIMA + cerca([["casa", null]]) + "*\n");
	await s.finita(0);
}

// Keys pressed after the run has ended, as a held Enter gives them, change
// nothing: the transcript and the status stay.
async function tastiDopoLaFine(s) {
	for (const r of ["casa house", "*", "casa", "*"])
		await s.riga(r);
	const atteso = CASA + cerca([["casa", "house"]]) + "*\n";
	if (!await s.schermoÈ(atteso) || !await s.finita(0))
		return;
	await s.vale("document.activeElement.id", "uscita", "the focus when the run has ended");
	await s.s.tasto("Invio");
	await s.s.tasto("Invio");
	await s.s.ctrl("d");
	await s.s.tasto("Invio");
	await dorme(500);
	await s.schermoÈ(atteso, "the screen after Enter, Enter, Ctrl-D, Enter");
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
	// A long line is read out up to its last 200 characters.
	await s.vale(ANNUNCIO, traduzione.slice(-200) + "\n" + T.ALTRA.trim(), "read out after the long answer");
}

// A Tab typed in the box is a blank between words, as at a terminal; Esc
// and Tab leave the box, which traps no keyboard.
async function tabNellaCasella(s) {
	await s.riga("casa house");
	await s.riga("cane", false);
	await s.s.tasto("Tab");
	await s.s.scrivi("dog");
	await s.vale("document.activeElement.id + ' ' + JSON.stringify(" + SCATOLA + ")", 'ingresso "cane\\tdog"',
		"the focus and the box after cane, Tab, dog");
	await s.s.tasto("Invio");
	s.dopo += "\tdog\n".length;
	await s.riga("*");
	await s.riga("cane");
	await s.schermoÈ(carica("casa house", "cane\tdog") + "*\n" + T.RICERCA + T.PRIMA + cerca([["cane", "dog"]]));
	await s.s.tasto("Esc");
	await s.s.tasto("Tab");
	await s.vale(`document.activeElement.id + ' ' + ${STATO}`, "fine undefined", "the focus after Esc and Tab, and the run");
}

// A pasted text, as the engine hands it to the page (Firefox gives a
// ClipboardEvent made here no data of its own).
function incolla(s, testo) {
	return s.valuta(`(() => {
		const evento = new Event("paste", { bubbles: true, cancelable: true });
		const testo = ${JSON.stringify(testo)};
		Object.defineProperty(evento, "clipboardData", { value: { getData: tipo => tipo === "text/plain" ? testo : "" } });
		const r = document.getElementById('ingresso');
		r.focus();
		r.dispatchEvent(evento);
	})()`);
}

// A pasted line break hands a line over, as at a terminal, and a pasted
// line reaches the program whole, however long: a key of 600,000
// characters is found, the same cut to 524,288 (WebKit's box) is not.  What
// stays in the box after the last line break is whole too, or the page
// says that the box cut it.
async function rigaIncollata(s) {
	await s.alPrompt();
	const lunga = "x".repeat(600000);
	await incolla(s, lunga + " lunga\n*\n" + lunga.slice(0, 524288) + "\n");
	// Lines given at once are read out as a list is: the last line ended
	// and the prompt.
	if (!await s.vale(`${ANNUNCIO}.endsWith(${JSON.stringify(T.NON_TROVATO + T.ALTRA.trim())})`, true,
		"read out after the key cut to 524,288: the answer"))
		return;
	await incolla(s, lunga);
	const tenuti = await s.valuta(SCATOLA + ".length");
	if (tenuti !== lunga.length) {
		await s.vale(RIGA_DI_STATO, T.PAGINA_TAGLIATA.replace("%d", tenuti).replace("%d", lunga.length),
			`the status line, the box holding ${tenuti} characters`);
		return;
	}
	await s.s.tasto("Invio");
	await s.vale(ANNUNCIO, T.TRADUZIONE + "lunga\n" + T.ALTRA.trim(), "read out after the whole key");
}

// While an input method composes, ↑ and Enter are its own: neither history
// nor the form takes them.
async function metodoDiInput(s) {
	await s.riga("casa house");
	await s.riga("ne", false);
	await s.vale(`(() => {
		const r = document.getElementById('ingresso');
		r.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
		const su = new KeyboardEvent('keydown', { key: 'ArrowUp', isComposing: true, bubbles: true, cancelable: true });
		r.dispatchEvent(su);
		r.form.requestSubmit();
		const visto = su.defaultPrevented + ' ' + r.value;
		r.dispatchEvent(new CompositionEvent('compositionend', { data: 'ne' }));
		return visto;
	})()`, "false ne", "↑ taken, and the box, while composing");
	await s.s.tasto("Invio");
	await s.schermoÈ(carica("casa house", "ne").slice(0, -T.PAROLA.length));
}

// Leaving the page asks first while the run holds what the user gave it.
const CHIEDE = "(() => { const e = new Event('beforeunload', { cancelable: true }); dispatchEvent(e); return e.defaultPrevented; })()";
async function primaDiUscire(s) {
	await s.alPrompt();
	await s.vale(CHIEDE, false, "leaving asks first, at the first prompt");
	await s.riga("casa house");
	await s.alPrompt();
	await s.vale(CHIEDE, true, "leaving asks first, after a line");
	await s.riga("*");
	await s.riga("*");
	if (await s.finita(0))
		await s.vale(CHIEDE, false, "leaving asks first, once the run has ended");
}

// Printed, the screen shows all it holds, and no control.
async function stampa(s) {
	await s.alPrompt();
	await s.s.clicca("#elenco");
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`))
		return s.problemi.push("the word list did not lead to the lookup prompt");
	await s.s.stampa();
	await s.vale(`(() => {
		const u = document.getElementById('uscita');
		return [u.scrollHeight <= u.clientHeight + 1, getComputedStyle(document.getElementById('riga')).display].join();
	})()`, "true,none", "printed: the whole screen shown, and the box's display");
}

// Printed on paper, a session of 400 lines fills a page for every 100 of
// them at least: a printout of what the screen shows would be one page.
async function stampaSuCarta(s) {
	await s.alPrompt();
	await s.elenco(Buffer.from("casa house\n*\n" + "casa\n".repeat(400)));
	if (!await s.aspetta(`${SCHERMO}.split("\\n").length > 400`))
		return s.problemi.push("the lookups did not reach the screen: it ends " + JSON.stringify((await s.schermo()).slice(-80)));
	const pagine = await s.s.pagineStampate();
	if (pagine < 4)
		s.problemi.push(`the session printed on ${pagine} A4 pages, not 4 or more`);
}

// Memory runs out while a chosen list is given, in a program with 64 MiB
// of its own: the program's own line, its status, and how much of the
// file it had.
async function memoriaEsaurita(s) {
	if (!T.PROGRAMMA_64MIB)
		throw new Salta(T.SENZA_64MIB);
	await s.alPrompt();
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	const parte = T.PAGINA_DATO_IN_PARTE.replace("%s", "elenco\\.txt").replace("%d", "[1-9][0-9]*")
		.replace("%d", lista.length).replace(/\.$/, "\\.");
	if (await s.finita(1, parte, 60000))
		await s.vale(`${SCHERMO}.endsWith(${JSON.stringify(T.MEMORIA_ESAURITA)}) || ${SCHERMO}.slice(-200)`, true,
			"the screen's end");
}

// A scrollback cut inside a character keeps it whole or not at all: the
// screen never starts with half of a surrogate pair.
async function scrollbackEmoji(s) {
	await s.alPrompt();
	const riga = "a " + "\u{1F600}".repeat(130000);
	await s.valuta(`document.getElementById('ingresso').value = ${JSON.stringify(riga)}`);
	await s.s.tasto("Invio");
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify("\u{1F600}\n" + T.TRADUZIONE + T.PAROLA)})`))
		return s.problemi.push("the screen after the line ends " + JSON.stringify((await s.schermo()).slice(-81)));
	await s.vale(`${SCHERMO}.charCodeAt(0).toString(16) + ' ' + (${SCHERMO}.length <= ${T.PAGINA_SCROLLBACK})`,
		"d83d true", "the screen's first UTF-16 unit, and the screen within its scrollback");
}

// Ctrl-C in the box, with no text selected, stops the run as at a
// terminal, and so does the button: what it wrote stays, with the line cut
// short and ^C, the status is a shell's for SIGINT, and a new run is
// offered.  With text selected, Ctrl-C is the browser's own copy.
async function ferma(s, come) {
	await s.riga("casa house");
	await s.riga("ca", false);
	await s.valuta("document.getElementById('ingresso').select()");
	await s.s.ctrl("c");
	await dorme(300);
	if (!await s.vale(`String(${STATO}) + ' ' + ${SCATOLA}`, "undefined ca", "the run, and the box, after Ctrl-C on a selection"))
		return;
	await s.valuta("document.getElementById('ingresso').setSelectionRange(2, 2)");
	await come(s);
	if (!await s.finita(130))
		return;
	await s.schermoÈ(carica("casa house") + "ca^C\n");
	await s.vale(`document.getElementById('nuova').hidden + ' ' + document.getElementById('ingresso').disabled`,
		"false true", "the new run's button hidden, and the box disabled, after the stop");
}

// A big list: the page stays with the user while the program loads it.  The
// status line tells how much of it has been given, a line typed meanwhile
// shows at once, and Ctrl-C stops the run before the list is through.
async function elencoGrande(s) {
	await s.alPrompt();
	const lista = elencoDiCoppie(4000000);
	await s.elenco(lista);
	const stato = `/^${lettura("elenco.txt", 0).replace(" 0 %", " ([1-9][0-9]?) %")}$/.test(${RIGA_DI_STATO})`;
	if (!await s.vale(stato, true, "the status line, some of the list given"))
		return;
	// Keys typed meanwhile show at once, while the list is still given.
	await s.valuta("document.getElementById('ingresso').focus()");
	await s.s.scrivi("abc");
	await s.vale(`${SCATOLA} === "abc" && ${stato}`, true, "the box, typed into while the list is given");
	await s.s.ctrl("c");
	// What the program wrote before the stop stays, and its lookup never
	// began; the status line says how much of the list it had.
	const parte = T.PAGINA_DATO_IN_PARTE.replace("%s", "elenco\\.txt").replace("%d", "[1-9][0-9]*")
		.replace("%d", lista.length).replace(/\.$/, "\\.");
	if (await s.finita(130, parte))
		await s.vale(`(${SCHERMO}.endsWith("abc^C\\n") && !${SCHERMO}.includes(${JSON.stringify(T.RICERCA)})) || ${SCHERMO}.slice(-200)`,
			true, "the screen's end after Ctrl-C");
}

// The screen, however it is laid out, is one text: selected whole, it
// copies as it reads, line breaks and all, with nothing between its parts.
// A screen written anew is laid out from its end a few blocks a frame,
// soon after: how soon is bench/pagina.mjs's to measure, not this case's.
async function unTestoSolo(s) {
	await s.alPrompt();
	// A narrow window: a block laid out is much taller than the room kept
	// for it before.
	await s.s.dimensioni(390, 844);
	await s.elenco(elencoDiCoppie(20000));
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify(T.PRIMA)})`))
		return s.problemi.push("the list did not lead to the lookup prompt");
	// Laid out above the view, the blocks leave the screen at its end.
	if (!await s.vale(`document.querySelectorAll('#uscita .rinviato').length + ' ' + (${SCHERMO}.length === ${T.PAGINA_SCROLLBACK}) +
		' ' + (u => u.scrollTop + u.clientHeight >= u.scrollHeight - 2)(document.getElementById('uscita'))`,
		"0 true true", "every block laid out after a full screen, the screen whole, at its end", ATTESA))
		return;
	await s.riga("parola000001");
	// The screen is full: it ends with the answer, and grows no longer.
	if (!await s.aspetta(`${SCHERMO}.endsWith(${JSON.stringify(T.TRADUZIONE + "word000001\n" + T.ALTRA)})`))
		return s.problemi.push("no answer: the screen ends " + JSON.stringify((await s.schermo()).slice(-80)));
	await s.vale(`(() => {
		const u = document.getElementById('uscita'), r = document.createRange();
		r.selectNodeContents(u);
		getSelection().removeAllRanges();
		getSelection().addRange(r);
		const copiato = getSelection().toString();
		getSelection().removeAllRanges();
		return copiato === u.textContent || JSON.stringify([copiato.length, u.textContent.length, copiato.slice(0, 300)]);
	})()`, true, "the screen selected whole, as text");
}

// The keys, each with what the box must show after it.
async function passi(s, passi, dove) {
	for (const [i, [tasto, atteso]] of passi.entries()) {
		await s.s.tasto(tasto);
		if (!await s.vale(SCATOLA, atteso, `the box ${dove} after ${passi.slice(0, i + 1).map(p => p[0]).join(" ")}`))
			return false;
	}
	return true;
}

// As readline keeps it: a draft kept, a line repeated at once stored once.
async function storia(s) {
	await s.riga("casa house");
	await s.riga("*");
	await s.riga("cas", false);
	if (!await passi(s, [["Su", "*"], ["Su", "casa house"], ["Su", "casa house"], ["Giu", "*"], ["Giu", "cas"],
		["Giu", "cas"]], "at the first prompt"))
		return;
	await s.s.scrivi("a");
	await s.s.tasto("Invio");
	await s.riga("", false);
	if (!await passi(s, [["Su", "casa"]], "at the next prompt"))
		return;
	await s.s.tasto("Invio");
	await s.riga("", false);
	if (!await passi(s, [["Su", "casa"], ["Su", "*"], ["Giu", "casa"], ["Giu", ""]], "after casa twice"))
		return;
	await s.schermoÈ(CASA + cerca([["casa", "house"], ["casa", "house"]]));
}

// A line handed over by Ctrl-D, recalled or not, puts history back at its
// newest line, and a draft typed since is kept.
async function storiaDopoCtrlD(s) {
	await s.riga("casa house");
	await s.riga("cane dog");
	await s.riga("", false);
	if (!await passi(s, [["Su", "cane dog"]], "at the third prompt"))
		return;
	await s.s.ctrl("d");
	await s.vale(SCATOLA, "", "the box after Ctrl-D");
	await s.s.scrivi("gatto");
	if (!await passi(s, [["Su", "cane dog"], ["Su", "casa house"], ["Giu", "cane dog"], ["Giu", "gatto"]], "after Ctrl-D"))
		return;
	// Ctrl-Alt-D (AltGr-D on some keyboards) is not Ctrl-D: nothing is
	// handed over.
	const prima = await s.schermo();
	await s.s.con(["Control", "Alt"], "d");
	await dorme(300);
	await s.schermoÈ(prima, "the screen after Ctrl-Alt-D");
}

const CONTROLLI = ["ingresso", "fine", "ferma", "elenco", "file"];
const DISABILITATI = `${JSON.stringify(CONTROLLI)}.every(id => document.getElementById(id).disabled)`;

async function nonParte(s) {
	await s.vale(RIGA_DI_STATO, T.PAGINA_NON_PARTE, "the status line");
	await s.vale(SCHERMO, T.PAGINA_NON_PARTE + "\n", "the screen");
	await s.vale(DISABILITATI, true, "every control disabled");
	await s.vale(`${STATO} + ' ' + document.getElementById('nuova').hidden`, "non-avviato true",
		"the page's state, and the new run's button hidden");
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
			"script-src": (await impronta(document.scripts[0].text)) + " 'wasm-unsafe-eval'",
			"style-src": await impronta(document.querySelector("style").textContent),
		};
		const problemi = Object.entries(attese).filter(([n, v]) => direttive[n] !== v).map(([n, v]) => n + " is " + direttive[n] + ", not " + v);
		if (politica.includes("unsafe-inline"))
			problemi.push("the policy has 'unsafe-inline'");
		if (document.scripts.length !== 1 || document.querySelectorAll("style").length !== 1)
			problemi.push("the page has more than one script or style");
		return problemi.join("; ");
	})()`);
	if (esito)
		s.problemi.push("the policy against the page: " + esito);
}

// A page whose script was changed after it was made does not start: the
// screen keeps the notice that the page cannot run without its script.
async function scriptCambiato(s) {
	await dorme(1500);
	await s.vale(`${SCHERMO} + " " + document.getElementById('ingresso').disabled + " " + ${RIGA_DI_STATO}.length`,
		T.PAGINA_SENZA_SCRIPT + " true 0", "the screen, the box disabled and the status line, after 1.5 s");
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
	await s.alPrompt();
	if (!await s.valuta("'trustedTypes' in window")) {
		if (MOTORE === "chromium")
			return s.problemi.push("Chromium has no window.trustedTypes");
		throw new Salta("this engine has no Trusted Types");
	}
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

// The policy forbids sending the form, whatever sends it.
async function moduloVietato(s) {
	await s.alPrompt();
	// Firefox throws where the policy forbids it.
	await s.valuta(`(() => {
		try {
			HTMLFormElement.prototype.submit.call(document.getElementById('riga'));
		} catch {}
	})()`);
	await dorme(500);
	await s.vale(`${SCHERMO}.endsWith(${JSON.stringify(T.PAROLA)}) + ' ' + location.href`, "true " + s.url,
		"the page after the form was sent");
}

// The last answer, the prompt and the box in view together, without
// scrolling the page, in a window `larghezza` by `altezza` CSS pixels
// wide; nothing wider than the window.
async function finestra(s, larghezza, altezza) {
	await s.s.dimensioni(larghezza, altezza);
	try {
		await s.apri();
		const misura = await s.valuta("innerWidth + 'x' + innerHeight");
		if (misura !== `${larghezza}x${altezza}`)
			throw new Salta(`the engine's window cannot be made ${larghezza}x${altezza}: its page is ${misura}`);
		for (const r of ["casa house", "*", "casa"])
			await s.riga(r);
		if (!await s.schermoÈ(CASA + cerca([["casa", "house"]])))
			return;
		await s.vale("document.documentElement.scrollWidth <= innerWidth", true, "no sideways scrolling");
		await s.vale(`[...document.querySelectorAll('input, button:not([hidden]), pre')]
			.every(e => e.getBoundingClientRect().right <= innerWidth && e.getBoundingClientRect().left >= 0)`, true,
			"every control within the window's width");
		await s.vale(inVista(T.TRADUZIONE + "house\n" + T.ALTRA), "", "in view");
		await s.vale(`[...document.querySelectorAll('input, button:not([hidden])')].map(e => e.getBoundingClientRect())
			.filter(r => r.width < 24 || r.height < 24).map(r => r.width + 'x' + r.height).join()`, "",
			"controls smaller than 24x24 CSS pixels");
	} finally {
		await s.s.dimensioni(1280, 900);
	}
}

// An expression: "" where the screen's text from `coda` to its end, and the
// box, are within the window and the text within the screen's own view;
// otherwise what is out of it.
function inVista(coda) {
	return `(() => {
		const u = document.getElementById('uscita'), testo = u.textContent;
		const punto = i => {
			const w = document.createTreeWalker(u, NodeFilter.SHOW_TEXT);
			for (let n; (n = w.nextNode()); i -= n.length)
				if (i <= n.length)
					return [n, i];
		};
		const r = document.createRange();
		r.setStart(...punto(testo.lastIndexOf(${JSON.stringify(coda)})));
		r.setEnd(...punto(testo.length));
		const vista = u.getBoundingClientRect();
		const alto = Math.max(0, vista.top + u.clientTop), basso = Math.min(innerHeight, vista.top + u.clientTop + u.clientHeight);
		const fuori = [...r.getClientRects()].filter(x => x.width > 0 && (x.top < alto - 1 || x.bottom > basso + 1));
		const scatola = document.getElementById('ingresso').getBoundingClientRect();
		const dove = x => Math.round(x.top) + ' to ' + Math.round(x.bottom);
		return (fuori.length ? 'the text at ' + fuori.map(dove).join(', ') + ' px, out of ' + Math.round(alto) + ' to ' +
			Math.round(basso) + '; ' : '') + (scatola.top < 0 || scatola.bottom > innerHeight ?
			'the box at ' + dove(scatola) + ' of ' + innerHeight : '');
	})()`;
}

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
		s.problemi.push("logged: " + s.s.console().join("; "));
}

// The page whose program's second write to standard output (the first
// after a word is read) does `guasto`, a statement in the worker that runs
// it; the writes after it are as they were.  Served as a page of its own:
// the worker is made from the page's script as it loads.
// The text of the page's one `elemento` (script or style).
function testoDi(html, elemento) {
	const trovati = [...html.matchAll(new RegExp(`<${elemento}>([\\s\\S]*?)</${elemento}>`, "g"))];
	if (trovati.length !== 1)
		throw new Error(`the page has ${trovati.length} ${elemento} elements, not one`);
	return trovati[0][1];
}

// A page changed here, with the hashes of its script and style made again
// in its policy, as web/componi.py makes them.
function conImpronte(html) {
	const impronta = elemento => "'sha256-" + createHash("sha256").update(testoDi(html, elemento), "utf8").digest("base64") + "'";
	let fatte = 0;
	const nuova = html.replace(/(script-src|style-src) 'sha256-[^']*'/g, (_, direttiva) => {
		fatte++;
		return direttiva + " " + impronta(direttiva === "script-src" ? "script" : "style");
	});
	if (fatte !== 2)
		throw new Error("the page's policy has no hash of its script and style to make again");
	return nuova;
}

// The page with another program in it.
function conProgramma(html, programma) {
	const prima = /const PROGRAMMA = "[^"]*";/;
	if (!prima.test(html))
		throw new Error("the page holds no program to change");
	return html.replace(prima, () => `const PROGRAMMA = "${programma.toString("base64")}";`);
}

function conGuasto(html, guasto) {
	const codice = `
if (typeof document === "undefined") {
	const scrivi = Programma.prototype.scrivi;
	let volte = 0;
	Programma.prototype.scrivi = function (fd, ...resto) {
		if (fd === 1 && ++volte === 2) {
			${guasto};
		}
		return scrivi.call(this, fd, ...resto);
	};
}
</script>`;
	const fine = html.lastIndexOf("</script>");
	return html.slice(0, fine) + codice + html.slice(fine + "</script>".length);
}

// What a run that ended badly shows: `errore` after what was typed, marked
// as standard error, and its status on the page and in the status line.
async function finitaMale(s, errore, codice) {
	await s.riga("casa");
	await s.schermoÈ(T.CARICA + T.PAROLA + "casa\n" + errore);
	await s.vale("[...document.querySelectorAll('#uscita .errore')].map(e => e.textContent).join('')",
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
	// It keeps exactly its scrollback, and what came last.
	const schermo = await s.schermo();
	if (schermo.length !== T.PAGINA_SCROLLBACK || !schermo.endsWith(T.PAROLA + T.RICERCA + T.PRIMA))
		s.problemi.push(`the screen after ${GRANDE} pairs holds ${schermo.length} characters, not ` +
			`${T.PAGINA_SCROLLBACK}, and ends ` + JSON.stringify(schermo.slice(-120)));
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
	// name, session, the page to open (null: the session opens it), the tab's kind
	["la sessione del README", sessioneDelLeggimi],
	["l'elenco di parole, poi acqua, città e perché", elencoDiParole],
	["un elenco proprio in UTF-8", s => elencoProprio(s, Buffer.from("casa città\n*\n", "utf-8"), "città")],
	["un elenco proprio in Latin-1", s => elencoProprio(s, Buffer.from("casa città\n*\n", "latin1"), "citt\ufffd")],
	["un elenco proprio vuoto", elencoVuoto],
	["un elenco proprio senza * finale: si legge un prompt", elencoSenzaFine],
	["un file scelto che non si legge", fileIlleggibile],
	["un file scelto, poi righe scritte e il bottone di fine, mentre si legge", fileInLettura],
	// As the page says beside the picker: the bytes as they are.
	["un elenco proprio con il BOM, che resta alla prima parola",
		s => elencoProprio(s, Buffer.from("\ufeffcasa città\n*\n", "utf-8"), null)],
	["Ctrl-D su una riga vuota", s => fineSuRigaVuota(s, s => s.s.ctrl("d"))],
	["Ctrl-D dopo una parola", ctrlDDopoUnaParola],
	["il bottone di fine su una riga vuota", s => fineSuRigaVuota(s, s => s.s.clicca("#fine"))],
	["il bottone di fine dopo una parola scritta", bottoneDopoUnaParola],
	["una nuova esecuzione, sotto la precedente", nuovaEsecuzione],
	["Invio e Ctrl-D dopo la fine non cancellano niente", tastiDopoLaFine],
	["una scrittura fallita: la riga di errore e lo stato 1", scritturaFallita, "guasto-scrittura.html"],
	["un programma fermato da una trappola: il messaggio e lo stato 134", trappola, "trappola.html"],
	["una lettera accentata in due scritture", letteraSpezzata],
	["la storia delle righe con le frecce", storia],
	["la storia dopo un Ctrl-D", storiaDopoCtrlD],
	["un Tab nella casella separa le parole", tabNellaCasella],
	["una riga incollata di 600.000 caratteri arriva intera", rigaIncollata],
	["un metodo di input che compone tiene le sue frecce e il suo Invio", metodoDiInput],
	["uscire dalla pagina chiede prima, finché l'esecuzione tiene qualcosa", primaDiUscire],
	["stampata, la pagina mostra tutto lo schermo", stampa],
	["stampata su carta, la sessione prende le sue pagine", stampaSuCarta],
	["lo scrollback non comincia dentro un carattere", scrollbackEmoji],
	["lo schermo si seleziona come un testo solo", unTestoSolo],
	["Ctrl-C ferma l'esecuzione, come a un terminale", s => ferma(s, s => s.s.ctrl("c"))],
	["il bottone Interrompi ferma l'esecuzione", s => ferma(s, s => s.s.clicca("#ferma"))],
	["un elenco grande: il file dato a blocchi, i tasti subito, e Ctrl-C lo ferma", elencoGrande],
	["un elenco più grande della memoria: la riga del programma, e quanto ne ha avuto", memoriaEsaurita,
		"poca-memoria.html"],
	["una pagina il cui WebAssembly non parte", nonParte, "senza-wasm.html"],
	["una pagina senza script", senzaScript, "dizionario.html", SENZA_SCRIPT],
	["la politica vieta di mandare il modulo", moduloVietato],
	["la politica ammette lo script e lo stile della pagina per le loro impronte, e niente inline", politicaConImpronte],
	["uno script cambiato di un byte dopo che la pagina è fatta non parte", scriptCambiato, "cambiata.html"],
	["i Trusted Types: una stringa data a innerHTML e agli altri pozzi lancia un errore", tipiFidati],
	["nessun errore né avviso in console, dal server e dal disco", console_],
	["una finestra di 320x256 (400 %)", s => finestra(s, 320, 256), null],
	["una finestra di 390x844 (un telefono)", s => finestra(s, 390, 844), null],
	["una finestra di 1280x800", s => finestra(s, 1280, 800), null],
	["lo schermo con la tastiera", tastiera],
	["il tempo cresce con l'elenco, non col suo quadrato", crescita, null],
	["lo script in modalità rigorosa", rigoroso],
	["axe-core al primo prompt", async s => { await s.alPrompt(); await axe(s); }],
	["axe-core dopo la sessione del README", async s => { await sessioneDelLeggimi(s); await axe(s); }],
	["axe-core con lo schermo che trabocca", async s => { await tastiera(s); await axe(s); }],
	["il modo scuro, e axe-core", scuro, "dizionario.html", SCURO],
];

// The page, and the same page whose policy forbids WebAssembly, from the
// loopback; every request the server gets is kept, in `server.richieste`.
function servi(pagina) {
	const html = readFileSync(pagina, "utf-8");
	const senza = html.replace(" 'wasm-unsafe-eval'", "");
	if (senza === html)
		throw new Error(pagina + " has no 'wasm-unsafe-eval' in its policy to take away");
	const cambiata = html.replace("// web/limiti.js", "// web/Limiti.js");
	if (cambiata === html)
		throw new Error(pagina + " has no comment at its script's start to change");
	const pagine = {
		"/dizionario.html": html,
		"/senza-wasm.html": senza,
		"/guasto-scrittura.html": conImpronte(conGuasto(html, `return ${T.WASI_ENOSPC}`)),
		"/trappola.html": conImpronte(conGuasto(html, "throw new WebAssembly.RuntimeError('guasto di prova')")),
		// One byte of the script changed, its hash not.
		"/cambiata.html": cambiata,
	};
	if (T.PROGRAMMA_64MIB)
		pagine["/poca-memoria.html"] = conImpronte(conProgramma(html, readFileSync(T.PROGRAMMA_64MIB)));
	const server = createServer((richiesta, risposta) => {
		server.richieste.push(server.url + richiesta.url.slice(1));
		const corpo = pagine[richiesta.url];
		risposta.writeHead(corpo ? 200 : 404, { "Content-Type": "text/html; charset=utf-8" });
		risposta.end(corpo || "");
	});
	server.richieste = [];
	return new Promise(fatto => server.listen(0, "127.0.0.1", () => {
		server.url = `http://127.0.0.1:${server.address().port}/`;
		fatto(server);
	}));
}

// The requests of a case beyond the pages it opened: those the server got,
// in every engine, and those the engine reports, where it does, to any
// address; the engine's report must hold the pages opened.
function richiesteInPiù(s) {
	const problemi = [];
	const alServer = s.server.richieste.filter(u => !s.aperti.includes(u));
	if (alServer.length)
		problemi.push("the server was asked for " + alServer.join(", "));
	// data: URLs load nothing from anywhere (an error page has some).
	const viste = s.s.richieste()?.filter(u => !u.startsWith("data:") && !u.startsWith("blob:")) ?? null;
	if (viste !== null) {
		// Firefox does not report what it reads from disk.
		const mancanti = s.aperti.filter(u => u.startsWith("http") && !viste.includes(u));
		if (mancanti.length)
			problemi.push("the engine did not report the request for " + mancanti.join(", "));
		const altre = viste.filter(u => !s.aperti.includes(u));
		if (altre.length)
			problemi.push("the page asked for " + altre.join(", "));
	}
	return problemi;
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
	const [motore, pagina] = [MOTORE, PAGINA];
	if (!MOTORI.includes(motore) || !pagina)
		throw new Error("started by tests/pagina.py ENGINE PAGE, ENGINE one of " + MOTORI.join(", "));
	const scelti = process.env.DIZIONARIO_CASI ? new RegExp(process.env.DIZIONARIO_CASI) : null;
	if (scelti && !CASI.some(([nome]) => scelti.test(nome))) {
		console.log(`FAIL: pagina.mjs: DIZIONARIO_CASI=${process.env.DIZIONARIO_CASI} names no case here`);
		process.exitCode = 1;
		return;
	}
	const server = await servi(pagina);
	const navigatore = await avvia(motore);
	const conteggio = new Conteggio();
	console.log(`${motore}: ${await navigatore.versione()}`);
	// Mutation testing needs only to know whether a case fails.
	const finoAlPrimo = process.env.DIZIONARIO_PRIMO_ERRORE === "1";
	try {
		for (const [nome, prova, apri = "dizionario.html", tipo = COMUNE] of CASI) {
			if (scelti && !scelti.test(nome))
				continue;
			const inizio = Date.now();
			server.richieste = [];
			const s = new Sessione(null, server);
			try {
				s.s = await navigatore.scheda(tipo);
				if (apri)
					await s.apri(apri);
				await prova(s);
			} catch (errore) {
				if (errore instanceof Salta) {
					conteggio.salta(nome, errore.message);
					await s.chiudi();
					continue;
				}
				s.problemi.push(errore.stack || String(errore));
			}
			conteggio.esito(`${nome} (${((Date.now() - inizio) / 1000).toFixed(1)} s)`, s.problemi);
			if (s.s)
				conteggio.esito(nome + ": nessuna richiesta in rete", richiesteInPiù(s));
			await s.chiudi();
			if (finoAlPrimo && conteggio.falliti)
				break;
		}
	} finally {
		await navigatore.chiudi();
		server.close();
	}
	conteggio.chiudi();
}

await main();
