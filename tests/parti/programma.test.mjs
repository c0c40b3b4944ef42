// The program's side in the worker, its WASI calls reading from and
// writing to a memory of the test's own: node --test tests/parti/
import assert from "node:assert/strict";
import { test } from "node:test";
import { AVANTI, BLOCCO_FILE } from "../../web/limiti.js";
import { FineDelProgramma, Programma } from "../../web/programma.js";

const SUCCESSO = 0, EBADF = 8;
const VETTORI = 64, LETTI = 96, DATI = 1024;  // where the test puts them in memory

// A program with a memory of 64 KiB and asyncify's calls, whose state the
// test reads; every message it sends is kept.
function programma() {
	const spediti = [], p = new Programma(messaggio => spediti.push(messaggio));
	const asyncify = { stato: 0, srotolato: 0 };
	p.memoria = { buffer: new ArrayBuffer(65536) };
	p.istanza = { exports: {
		asyncify_get_state: () => asyncify.stato,
		asyncify_start_unwind: () => { asyncify.stato = 1; asyncify.srotolato++; },
		asyncify_stop_unwind: () => { asyncify.stato = 0; },
		asyncify_start_rewind: () => { asyncify.stato = 2; },
		asyncify_stop_rewind: () => { asyncify.stato = 0; },
	} };
	return { p, spediti, asyncify };
}

// io vectors at VETTORI, of the lengths given, one after another from DATI.
function vettori(p, ...lunghezze) {
	const m = new DataView(p.memoria.buffer);
	let dove = DATI;
	lunghezze.forEach((lunghezza, i) => {
		m.setUint32(VETTORI + 8 * i, dove, true);
		m.setUint32(VETTORI + 8 * i + 4, lunghezza, true);
		dove += lunghezza;
	});
	return lunghezze.length;
}

function leggi(p, ...lunghezze) {
	const esito = p.leggi(0, VETTORI, vettori(p, ...lunghezze), LETTI);
	const letti = new DataView(p.memoria.buffer).getUint32(LETTI, true);
	return [esito, new TextDecoder().decode(new Uint8Array(p.memoria.buffer, DATI, letti))];
}

function scrivi(p, fd, ...pezzi) {
	const byte = pezzi.map(x => typeof x === "string" ? new TextEncoder().encode(x) : Uint8Array.from(x));
	const memoria = new Uint8Array(p.memoria.buffer);
	let dove = DATI;
	for (const b of byte) {
		memoria.set(b, dove);
		dove += b.length;
	}
	const esito = p.scrivi(fd, VETTORI, vettori(p, ...byte.map(b => b.length)), LETTI);
	return [esito, new DataView(p.memoria.buffer).getUint32(LETTI, true)];
}

const byte = testo => new TextEncoder().encode(testo);

test("a read with nothing to give unwinds, and is answered once input comes", () => {
	const { p, asyncify } = programma();
	assert.deepEqual(leggi(p, 16), [SUCCESSO, ""]);
	assert.equal(asyncify.srotolato, 1);
	p.accetta({ byte: byte("casa house\n") });
	asyncify.stato = 2;
	assert.deepEqual(leggi(p, 16), [SUCCESSO, "casa house\n"]);
	assert.equal(asyncify.stato, 0, "rewound");
});

test("input goes into every vector in order, and the rest waits for the next read", () => {
	const { p } = programma();
	p.accetta({ byte: byte("casa ") });
	p.accetta({ byte: byte("house\n*\n") });
	assert.deepEqual(leggi(p, 3, 4), [SUCCESSO, "casa ho"]);
	assert.deepEqual(leggi(p, 100), [SUCCESSO, "use\n*\n"]);
	p.accetta({ fine: true });
	assert.deepEqual(leggi(p, 100), [SUCCESSO, ""], "the end of input: a read of nothing");
	assert.equal(p.leggi(3, VETTORI, 0, LETTI), EBADF);
});

test("the page is asked for more once, when less than the blocks ahead are left", () => {
	const { p, spediti } = programma();
	p.accetta({ byte: new Uint8Array(AVANTI * BLOCCO_FILE + 10) });
	leggi(p, 5);
	assert.equal(spediti.length, 0, "enough left");
	leggi(p, 10);
	leggi(p, 10);
	assert.deepEqual(spediti, [{ testi: [], ancora: true, letti: 15 }]);
	p.accetta({ byte: byte("x") });
	leggi(p, 1);
	assert.equal(spediti.length, 2, "asked again after a block came");
});

// The page echoes marked input between what the program wrote before
// reading it and what it wrote after.
test("marked input is read on its own, once what was written before it has gone to the page", () => {
	const { p, spediti } = programma();
	p.accetta({ byte: byte("casa house\n") });
	p.accetta({ byte: byte("*\n"), segna: true });
	p.accetta({ byte: byte("casa\n") });
	assert.deepEqual(leggi(p, 100), [SUCCESSO, "casa house\n"], "a read stops short of the mark");
	spediti.length = 0;
	scrivi(p, 1, "Traduzione: ");
	assert.deepEqual(leggi(p, 100), [SUCCESSO, "*\ncasa\n"]);
	assert.deepEqual(spediti, [{ testi: [["Traduzione: ", false]], letti: 11 }], "sent before the marked read, not after");
	assert.equal(p.letti, 18);
});

test("output as text, a character written in two pieces shown whole, each stream marked", () => {
	const { p } = programma();
	const [a, b] = [[0xc3], [0xa0, 0x0a]];  // "à\n" cut inside the letter
	assert.deepEqual(scrivi(p, 1, "citt", a), [SUCCESSO, 5]);
	assert.deepEqual(scrivi(p, 1, b), [SUCCESSO, 2]);
	assert.deepEqual(scrivi(p, 2, "dizionario: guasto\n"), [SUCCESSO, 19]);
	assert.equal(scrivi(p, 3, "no")[0], EBADF);
	assert.deepEqual(p.daSpedire(), [["citt", false], ["à\n", false], ["dizionario: guasto\n", true]]);
	assert.deepEqual(p.daSpedire(), [], "sent once");
});

test("the exit: its status; a trap: 134, and its message on standard error", () => {
	const { p } = programma();
	assert.throws(() => p.importazioni().wasi_snapshot_preview1.proc_exit(3),
		e => e instanceof FineDelProgramma && e.codice === 3);
	assert.equal(p.codiceDi(new FineDelProgramma(0)), 0);
	assert.equal(p.codiceDi(new WebAssembly.RuntimeError("unreachable")), 134);
	assert.deepEqual(p.daSpedire(), [["\nunreachable\n", true]]);
});

test("the program runs, waits at each read for what the page gives, and ends", async () => {
	const { p, spediti, asyncify } = programma();
	// A program that echoes each read until the end of input.
	p.istanza.exports._start = () => {
		for (;;) {
			const [, letto] = leggi(p, 100);
			if (asyncify.stato === 1 || !letto)
				return;
			scrivi(p, 1, "> " + letto);
		}
	};
	p.dati = 0;
	const girando = p.gira();
	assert.deepEqual(spediti, [{ testi: [], attende: true, letti: 0 }]);
	p.accetta({ byte: byte("casa\n") });
	await null;
	assert.deepEqual(spediti.at(-1), { testi: [["> casa\n", false]], attende: true, letti: 5 });
	p.accetta({ fine: true });
	await girando;
	assert.deepEqual(spediti.map(m => Object.keys(m).at(-2)), ["attende", "ancora", "attende"]);
});
