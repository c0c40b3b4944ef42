// The page's cases, one table for every engine: each opens the page anew,
// served from the loopback, types into it key by key once the prompt it
// answers is on the screen, and compares what the screen shows with what a
// terminal shows.  Not started alone: tests/pagina.py starts it, with the
// texts it compares against and the pages it serves as JSON on its
// standard input, and the cases it runs picked by DIZIONARIO_CASI=REGEX,
// as in every driver:
//
//   DIZIONARIO_CASI=storia python3 tests/pagina.py chromium build-wasi/dizionario.html
//
// This file is the runner; the case object is tests/pagina/sessione.mjs,
// what the cases share tests/pagina/comune.mjs, and the cases are in
// tests/pagina/, a file a subject.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { COMUNE, MOTORI, Salta, avvia } from "./navigatori.mjs";
import { CASI as ACCESSIBILITA } from "./pagina/accessibilita.mjs";
import { MOTORE, PAGINA, T, Visto } from "./pagina/comune.mjs";
import { CASI as DIALOGO } from "./pagina/dialogo.mjs";
import { CASI as ELENCHI } from "./pagina/elenchi.mjs";
import { CASI as GUASTI } from "./pagina/guasti.mjs";
import { CASI as POLITICA } from "./pagina/politica.mjs";
import { CASI as SCHERMO } from "./pagina/schermo.mjs";
import { Sessione } from "./pagina/sessione.mjs";
import { CASI as TASTI } from "./pagina/tasti.mjs";

// name, case, the page to open (null: the case opens it), the tab's kind
const CASI = [...DIALOGO, ...ELENCHI, ...TASTI, ...SCHERMO, ...GUASTI, ...POLITICA, ...ACCESSIBILITA];

// The pages tests/pagina.py made, by name, from the loopback; every
// request the server gets is kept, in `server.richieste`.
function servi(pagine) {
	const corpi = Object.fromEntries(Object.entries(pagine).map(([nome, file]) => ["/" + nome, readFileSync(file)]));
	const server = createServer((richiesta, risposta) => {
		server.richieste.push(server.url + richiesta.url.slice(1));
		const corpo = corpi[richiesta.url];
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

// Passed, failed and skipped, with the closing line CTest's log shows, and
// the exit status: 1 where a case failed or none ran and none was skipped,
// 77 where every case picked was skipped.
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
		process.exitCode = this.falliti ? 1 : this.passati ? 0 : this.saltati ? 77 : 1;
	}
}

// The names of a case: its own, and that of its check of requests.
const inRete = nome => nome + ": nessuna richiesta in rete";

// The cases DIZIONARIO_CASI picks, each with which of its names it picks;
// null where the pattern is no regular expression, said in one line.
function scelti() {
	let modello = null;
	try {
		modello = process.env.DIZIONARIO_CASI ? new RegExp(process.env.DIZIONARIO_CASI) : null;
	} catch (errore) {
		console.log(`pagina.mjs: DIZIONARIO_CASI=${process.env.DIZIONARIO_CASI} is not a regular expression: ` +
			errore.message);
		return null;
	}
	const trova = nome => !modello || modello.test(nome);
	return CASI.map(caso => ({ caso, esso: trova(caso[0]), rete: trova(inRete(caso[0])) }))
		.filter(c => c.esso || c.rete);
}

// One case in a tab of its own: what went wrong, or a Salta where the
// engine cannot do what the case needs.
async function esegui(navigatore, server, [, prova, apri = "dizionario.html", tipo = COMUNE]) {
	const s = new Sessione(null, server);
	try {
		s.s = await navigatore.scheda(tipo);
		if (apri)
			await s.apri(apri);
		await prova(s);
		return { s, problemi: [] };
	} catch (errore) {
		if (errore instanceof Salta)
			return { s, salta: errore.message };
		return { s, problemi: [errore instanceof Visto ? errore.message : errore.stack || String(errore)] };
	}
}

async function main() {
	if (!MOTORI.includes(MOTORE) || !PAGINA)
		throw new Error("started by tests/pagina.py ENGINE PAGE, ENGINE one of " + MOTORI.join(", "));
	const casi = scelti();
	if (casi === null) {
		process.exitCode = 2;
		return;
	}
	if (process.env.DIZIONARIO_ELENCA === "1") {
		for (const { caso: [nome], esso, rete } of casi)
			console.log([esso && nome, rete && inRete(nome)].filter(Boolean).join("\n"));
		return;
	}
	if (!casi.length) {
		console.log(`FAIL: pagina.mjs: DIZIONARIO_CASI=${process.env.DIZIONARIO_CASI} names no case here`);
		process.exitCode = 1;
		return;
	}
	const server = await servi(T.PAGINE);
	const navigatore = await avvia(MOTORE);
	const conteggio = new Conteggio();
	console.log(`${MOTORE}: ${await navigatore.versione()}`);
	// Mutation testing needs only to know whether a case fails.
	const finoAlPrimo = process.env.DIZIONARIO_PRIMO_ERRORE === "1";
	try {
		for (const { caso, esso, rete } of casi) {
			const [nome] = caso;
			const inizio = Date.now();
			server.richieste = [];
			const { s, problemi, salta } = await esegui(navigatore, server, caso);
			if (salta !== undefined) {
				for (const [scelto, quale] of [[esso, nome], [rete, inRete(nome)]])
					if (scelto)
						conteggio.salta(quale, salta);
			} else {
				if (esso)
					conteggio.esito(`${nome} (${((Date.now() - inizio) / 1000).toFixed(1)} s)`, problemi);
				if (rete && s.s)
					conteggio.esito(inRete(nome), richiesteInPiù(s));
			}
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
