// A run, driven with a worker and a file of the test's own, and a listener
// that writes down what it hears: node --test tests/parti/
import assert from "node:assert/strict";
import { test } from "node:test";
import { Esecuzione, STATO_IN_CORSO, STATO_NON_AVVIATA, STATO_TERMINATA, fineDelleRighe, senzaNulFinali }
	from "../../web/esecuzione.js";
import { AVANTI, BLOCCO_FILE, INTERROTTA } from "../../web/limiti.js";
import { AllaPagina } from "../../web/messaggi.js";

// What the page posts to the worker, as [kind, what it carries].
class Lavoratore {
	constructor() {
		this.posta = [];
		this.terminato = false;
	}

	postMessage(messaggio) {
		const [tipo] = Object.keys(messaggio);
		this.posta.push([tipo, tipo === "byte" ? new TextDecoder().decode(messaggio.byte) : messaggio[tipo]]);
	}

	terminate() {
		this.terminato = true;
	}

	// A message from the program, as the worker sends it.
	dice(messaggio) {
		this.onmessage({ data: messaggio });
	}
}

// Every call of the run to its listener, as [name, ...arguments].
function ascolto() {
	const sentito = [];
	return [sentito, new Proxy({}, { get: (_, nome) => (...argomenti) => sentito.push([nome, ...argomenti]) })];
}

// A file of `size` bytes, lines of "parola word" where `righe`, else all
// "x", whose reads wait until the test lets them go (`lascia`).  `leggi`,
// where given, makes each block read instead, from its start and end: the
// bytes, or an error, thrown.
const RIGA = "parola word\n";
function file(size, { righe = false, leggi = null } = {}) {
	const letture = [];
	const testo = (da, a) => righe ? RIGA.repeat(Math.ceil(a / RIGA.length) + 1).slice(da, a) : "x".repeat(a - da);
	const blocco = (da, a) => leggi ? leggi(da, a) : new TextEncoder().encode(testo(da, Math.min(a, size)));
	return {
		name: "elenco.txt", size, letture,
		slice(da, a) {
			return { arrayBuffer: () => new Promise((fatto, fallito) => letture.push(() => {
				try {
					fatto(blocco(da, a).buffer);
				} catch (errore) {
					fallito(errore);
				}
			})) };
		},
		async lascia() {
			letture.shift()();
			await new Promise(fatto => setImmediate(fatto));
		},
	};
}

const byte = testo => new TextEncoder().encode(testo);
const avvio = () => Promise.resolve("il modulo");

async function avviata(modulo = avvio()) {
	const lavoratore = new Lavoratore(), [sentito, listener] = ascolto();
	const run = new Esecuzione(() => lavoratore, listener);
	await run.avvia(modulo);
	return { run, lavoratore, sentito };
}

test("the module first, then the input in the order given, then its end", async () => {
	const lavoratore = new Lavoratore(), [, listener] = ascolto();
	const run = new Esecuzione(() => lavoratore, listener);
	run.dai(byte("casa house\n"));
	run.dai(byte(""));
	const avviando = run.avvia(avvio());
	assert.equal(run.stato, STATO_NON_AVVIATA);
	run.dai(byte("*\n"));
	run.chiudi();
	run.dai(byte("tardi\n"));
	await avviando;
	assert.equal(run.stato, STATO_IN_CORSO);
	assert.deepEqual(lavoratore.posta, [["modulo", "il modulo"], ["byte", "casa house\n"], ["byte", "*\n"], ["fine", true]]);
});

test("a stop before the program runs ends the run at once, and no program starts after", async () => {
	let compilato;
	const modulo = new Promise(fatto => { compilato = fatto; });
	const [sentito, listener] = ascolto();
	let fatti = 0;
	const run = new Esecuzione(() => { fatti++; return new Lavoratore(); }, listener);
	const avviando = run.avvia(modulo);
	run.dai(byte("casa"));
	run.ferma();
	assert.equal(run.stato, STATO_TERMINATA);
	assert.deepEqual(sentito, [["terminata", INTERROTTA, ""]]);
	compilato("il modulo");
	await avviando;
	run.ferma();
	assert.equal(fatti, 0, "workers made");
	assert.deepEqual(sentito, [["terminata", INTERROTTA, ""]]);
});

test("what the program writes, its waits and its end reach the listener", async () => {
	const { run, lavoratore, sentito } = await avviata();
	lavoratore.dice(AllaPagina.scritti([["Carica ", false]]));
	lavoratore.dice(AllaPagina.attende([["Parola: ", false]]));
	lavoratore.dice(AllaPagina.codice([["dizionario: guasto\n", true]], 1));
	lavoratore.dice(AllaPagina.scritti([["dopo", false]]));
	assert.deepEqual(sentito, [["scritto", "Carica ", false], ["scritto", "Parola: ", false], ["attende"],
		["scritto", "dizionario: guasto\n", true], ["terminata", 1, ""]]);
	assert.ok(lavoratore.terminato);
	assert.ok(run.finito);
});

test("a program that cannot start: the listener is told, and the run takes nothing", async () => {
	const { run, lavoratore, sentito } = await avviata();
	lavoratore.dice(AllaPagina.nonParte(new Error("no")));
	run.dai(byte("casa\n"));
	assert.deepEqual(sentito, [["nonParte", "Error: no"]]);
	assert.ok(lavoratore.terminato);
	assert.deepEqual(lavoratore.posta.map(([tipo]) => tipo), ["modulo"]);
	const fallita = await avviata(Promise.reject(new Error("compilato no")));
	assert.deepEqual(fallita.sentito.map(([nome]) => nome), ["nonParte"]);
});

// What the program says once it has read `letti` bytes: that it wants
// more, or waits.
const ancora = letti => ({ ...AllaPagina.ancora(), letti });
const attende = letti => ({ ...AllaPagina.attende([]), letti });

test("a file in blocks, never more than AVANTI ahead of the program, and what is typed meanwhile after it", async () => {
	const { run, lavoratore, sentito } = await avviata();
	const f = file(3 * BLOCCO_FILE + 10);
	run.scegli(f);
	run.dai(byte("casa\n"));
	assert.ok(run.fileInCoda());
	await f.lascia();
	await f.lascia();
	assert.equal(run.avanti(), AVANTI * BLOCCO_FILE, "given ahead before the program reads");
	assert.equal(f.letture.length, 1, "the next block read meanwhile");
	lavoratore.dice(ancora(BLOCCO_FILE));
	await f.lascia();
	assert.equal(run.avanti(), AVANTI * BLOCCO_FILE);
	lavoratore.dice(attende(3 * BLOCCO_FILE));
	await f.lascia();
	assert.ok(!run.fileInCoda());
	assert.deepEqual(lavoratore.posta.map(([tipo, dati]) => [tipo, dati.length]),
		[["modulo", 9], ["byte", BLOCCO_FILE], ["byte", BLOCCO_FILE], ["byte", BLOCCO_FILE], ["byte", 10], ["byte", 5]]);
	assert.equal(lavoratore.posta.at(-1)[1], "casa\n");
	lavoratore.dice(attende(3 * BLOCCO_FILE + 15));
	const letture = sentito.filter(([nome]) => nome === "inLettura").map(([, , letti]) => letti);
	assert.deepEqual([...new Set(letture)], [0, BLOCCO_FILE, 3 * BLOCCO_FILE, f.size], "the bytes read, as the listener hears");
	assert.deepEqual(sentito.slice(-2), [["fileDato"], ["attende"]]);
});

// A line typed while a list loads is echoed at the prompt it answers, after
// the list's output; one typed with nothing ahead of it, at once.
test("what is typed is echoed when the program comes to it", async () => {
	const { run, lavoratore, sentito } = await avviata();
	run.dai(byte("casa house\n"), "casa house\n");
	assert.deepEqual(sentito, [["eco", "casa house\n"]], "nothing ahead of it");
	const f = file(20, { righe: true });
	run.scegli(f);
	run.dai(byte("casa\n"), "casa\n");
	run.dai(byte("cane\n"), "cane\n");
	assert.deepEqual(sentito.filter(([nome]) => nome === "eco").length, 1, "held behind the file");
	assert.deepEqual(sentito.at(-1), ["inLettura", "elenco.txt", 0, 20, 2], "the status line hears of the lines waiting");
	await f.lascia();
	assert.deepEqual(lavoratore.posta.slice(-3).map(([tipo, dati]) => [tipo, dati]),
		[["byte", "parola word\nparola w"], ["byte", "casa\n"], ["byte", "cane\n"]]);
	sentito.length = 0;
	lavoratore.dice({ ...AllaPagina.scritti([["Traduzione: ", false]]), letti: 31 });
	lavoratore.dice({ ...AllaPagina.attende([["Parola italiana: ", false]]), letti: 32 });
	assert.deepEqual(sentito.filter(([nome]) => nome !== "inLettura"),
		[["scritto", "Traduzione: ", false], ["eco", "casa\n"], ["scritto", "Parola italiana: ", false]]);
	lavoratore.dice(attende(41));
	assert.deepEqual(sentito.filter(([nome]) => nome === "eco").at(-1), ["eco", "cane\n"]);
});

test("a wait with input still on its way is no prompt to read out", async () => {
	const { run, lavoratore, sentito } = await avviata();
	run.dai(byte("casa house\n"));
	lavoratore.dice(attende(0));
	assert.deepEqual(sentito, []);
	lavoratore.dice(attende(11));
	assert.deepEqual(sentito, [["attende"]]);
});

const nonLetto = () => { throw new Error("letto no"); };
const nulla = () => new Uint8Array(0);

// Each row: how the file fails to be read, and the bytes the program is
// given of it: none, or its whole lines up to where it could be read.
const ILLEGGIBILI = [
	["cannot be read at all", { leggi: nonLetto }, 0],
	["gives nothing where it should give a block (a file that shrank)", { leggi: nulla }, 0],
	["cannot be read past its first block", { righe: true, leggi: (da, a) => da ? nonLetto() : contenuto(da, a) },
		BLOCCO_FILE - BLOCCO_FILE % RIGA.length],
	["gives a short block, then nothing (Firefox, a file cut while read)", { righe: true,
		leggi: (da, a) => da > BLOCCO_FILE ? nulla() : contenuto(da, da ? da + 1000 : a) }, BLOCCO_FILE + 1000 - (BLOCCO_FILE + 1000) % RIGA.length],
	["gives NULs where it was cut (WebKitGTK)", { righe: true,
		leggi: (da, a) => da ? unito(contenuto(da, da + 1000), new Uint8Array(a - da - 1000)) : contenuto(da, a) },
		BLOCCO_FILE + 1000 - (BLOCCO_FILE + 1000) % RIGA.length],
];
function contenuto(da, a) {
	return new TextEncoder().encode(RIGA.repeat(Math.ceil(a / RIGA.length) + 1).slice(da, a));
}
function unito(a, b) {
	const insieme = new Uint8Array(a.length + b.length);
	insieme.set(a);
	insieme.set(b, a.length);
	return insieme;
}

for (const [nome, come, dati] of ILLEGGIBILI) {
	test("a file that " + nome + ": its whole lines given, the notice once they are read, the input goes on", async () => {
		const { run, lavoratore, sentito } = await avviata();
		const f = file(3 * BLOCCO_FILE, come);
		const errore = console.error;
		console.error = () => {};
		try {
			run.scegli(f);
			run.dai(byte("casa house\n"));
			while (f.letture.length)
				await f.lascia();
		} finally {
			console.error = errore;
		}
		const date = lavoratore.posta.slice(1);
		assert.deepEqual(date.at(-1), ["byte", "casa house\n"]);
		const dalFile = date.slice(0, -1).map(([, testo]) => testo).join("");
		assert.equal(dalFile.length, dati, "bytes of the file given");
		assert.ok(!dalFile || dalFile.endsWith("\n"), "what was given ends with a line");
		assert.ok(!sentito.some(([nome]) => nome === "fileIlleggibile"), "no notice before the program has read it");
		lavoratore.dice(attende(dati + 11));
		assert.deepEqual(sentito.slice(-2), [["fileIlleggibile", "elenco.txt", dati, f.size], ["attende"]]);
		assert.equal(run.stato, STATO_IN_CORSO);
	});
}

test("the bytes given of a block end with its last line, but at the file's end or where a line is longer than a block", () => {
	const riga = new TextEncoder().encode("casa house\ncane");
	assert.equal(fineDelleRighe(riga, false), 11);
	assert.equal(fineDelleRighe(riga, true), riga.length);
	assert.equal(fineDelleRighe(new Uint8Array(BLOCCO_FILE).fill(120), false), BLOCCO_FILE);
	assert.equal(fineDelleRighe(new TextEncoder().encode("cane"), false), 0);
});

test("a block's made-up NULs go, a few NULs of a real text stay", () => {
	const testo = new TextEncoder().encode("c\0a\0\n\0");  // UTF-16 ends so
	assert.equal(senzaNulFinali(testo), testo);
	assert.equal(senzaNulFinali(unito(testo, new Uint8Array(5000))).length, testo.length - 1);
	assert.equal(senzaNulFinali(new Uint8Array(10)).length, 0);
});

test("a run that ends inside a file says how much of it the program had read", async () => {
	const { run, lavoratore, sentito } = await avviata();
	const f = file(3 * BLOCCO_FILE);
	run.dai(byte("casa house\n"));
	run.scegli(f);
	await f.lascia();
	lavoratore.dice({ ...AllaPagina.scritti([]), letti: 11 + 1000 });
	run.ferma();
	assert.deepEqual(sentito.at(-1), ["terminata", INTERROTTA,
		`Del file «elenco.txt» il programma ha avuto 1000 byte di ${3 * BLOCCO_FILE}.`]);
	await f.lascia();
	assert.equal(lavoratore.posta.length, 3, "no block after the end");
});

test("an empty file is no input at all", async () => {
	const { run, lavoratore, sentito } = await avviata();
	run.scegli(file(0));
	assert.ok(!run.inviato);
	assert.deepEqual([sentito, lavoratore.posta.length], [[], 1]);
});
