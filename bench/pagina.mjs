// The page's benchmark: a list of 250,000 pairs (6 MB) given to the page's
// file picker, timed in the page from the picker's change to the lookup
// prompt, against node running the same WebAssembly module (web/wasi.mjs) on
// the same list, from its start to its exit.  Rounds are interleaved, and
// the medians printed, with each engine's time as a ratio to node's.  It
// drives the browsers as the page's tests do (npm ci in tests/ first).
// Then, in each engine, Enter to the answer with a full scrollback: a list
// of 20,000 pairs fills the screen's 250,000 characters, and ten words are
// looked up, each timed in the page from Enter's keydown to the end of the
// first frame whose screen shows its answer; the median of the ten.  Last,
// 10,000 pairs pasted into the box, timed from the paste to the lookup
// prompt on the screen, against the same text given as a file.
//
// With --grande, instead, a list of about BYTES (1 GB by default) once in
// each engine and in node: its time, as above; the longest gap between
// two frames meanwhile; the peak memory of the engine's processes (the
// sum of their proportional set sizes), and node's; and the most bytes
// the page handed its worker ahead of what the program had read.
//
// usage: node bench/pagina.mjs PAGE MODULE [ROUNDS [PAIRS]]
//        node bench/pagina.mjs --grande PAGE MODULE [BYTES]
//   PAGE: build-wasi/dizionario.html; MODULE: build-wasi/dizionario-asincrono.wasm,
//   the module inside the page
import { execFileSync, spawn } from "node:child_process";
import { appendFileSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync }
	from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { avvia, elencoDiCoppie, eseguibile, osserva, tempoDelSelettore } from "../tests/navigatori.mjs";

const QUI = path.dirname(new URL(import.meta.url).pathname);
const grande = process.argv[2] === "--grande";
const [pagina, modulo, giri = "3", quante = "250000"] = process.argv.slice(grande ? 3 : 2);
if (!pagina || !modulo)
	throw new Error("usage: node bench/pagina.mjs [--grande] PAGE MODULE [ROUNDS [PAIRS] | BYTES]");
const coppie = Number(quante);

// The lookup prompt, as the tests spell it.
const PRIMA = execFileSync("python3", ["-c", "import comune, sys; sys.stdout.write(comune.PRIMA.decode())"],
	{ cwd: path.join(QUI, "..", "tests"), encoding: "utf-8" });

function elenco(cartella) {
	const file = path.join(cartella, "elenco.txt");
	writeFileSync(file, elencoDiCoppie(coppie));
	return file;
}

// Milliseconds from node's start to its exit, the list on its standard
// input; `figlio`, where given, hears of the process as it starts.
function conNode(file, cartella, avviato = () => {}) {
	return new Promise((fatto, errore) => {
		const inizio = process.hrtime.bigint();
		const figlio = spawn(process.execPath, ["--no-warnings", path.join(QUI, "..", "web", "wasi.mjs"), modulo], {
			stdio: [openSync(file, "r"), openSync(path.join(cartella, "uscita.txt"), "w"), "inherit"],
		});
		avviato(figlio.pid);
		figlio.on("error", errore);
		figlio.on("exit", stato => stato === 0 ? fatto(Number(process.hrtime.bigint() - inizio) / 1e6)
			: errore(new Error("node exited with status " + stato)));
	});
}

async function nelMotore(navigatore, file) {
	const scheda = await navigatore.scheda();
	try {
		await scheda.apri(pathToFileURL(path.resolve(pagina)).href);
		return await tempoDelSelettore(scheda, file, PRIMA);
	} finally {
		await scheda.chiudi();
	}
}

const mediana = v => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const PIENO = 20000, RICERCHE = 10;  // pairs that fill the scrollback; words looked up

// Milliseconds from Enter to the end of the first frame that shows the
// answer, median of RICERCHE lookups on a full screen.
async function invioAlFotogramma(navigatore, cartella) {
	const file = path.join(cartella, "pieno.txt");
	writeFileSync(file, elencoDiCoppie(PIENO));
	const scheda = await navigatore.scheda();
	try {
		await scheda.apri(pathToFileURL(path.resolve(pagina)).href);
		await tempoDelSelettore(scheda, file, PRIMA);
		await scheda.valuta(`(() => {
			window.tempi = [];
			const r = document.getElementById('ingresso'), u = document.getElementById('uscita');
			let inizio = null;
			r.addEventListener('keydown', e => {
				if (e.key === 'Enter')
					inizio = performance.now();
			}, { capture: true });
			// The screen's end, looked at as it changes: once it holds the
			// answer, the frame that draws it is waited for.  A frame's
			// callbacks run before it is laid out and drawn; a task queued
			// there runs once it has been.
			new MutationObserver(() => {
				const fine = [...u.children].slice(-2).map(b => b.textContent).join("");
				if (inizio === null || !fine.endsWith(window.risposta))
					return;
				const da = inizio;
				inizio = null;
				requestAnimationFrame(() => setTimeout(() => tempi.push(performance.now() - da)));
			}).observe(u, { childList: true, subtree: true, characterData: true });
			r.focus();
		})()`);
		for (let i = 0; i < RICERCHE; i++) {
			const parola = "parola" + String(i * 1999).padStart(6, "0");
			await scheda.valuta(`window.risposta = ${JSON.stringify("word" + parola.slice(6) + "\n" +
				PRIMA.replace("Parola", "Altra parola"))}`);
			await scheda.scrivi(parola);
			await scheda.tasto("Invio");
			const atteso = "word" + parola.slice(6) + "\n";
			for (const fine = Date.now() + 60000; ; await new Promise(f => setTimeout(f, 20))) {
				if (await scheda.valuta(`tempi.length > ${i} && document.getElementById('uscita').textContent` +
					`.endsWith(${JSON.stringify(atteso + PRIMA.replace("Parola", "Altra parola"))})`))
					break;
				if (Date.now() > fine)
					throw new Error(`no answer to ${parola}`);
			}
		}
		return mediana(await scheda.valuta("tempi"));
	} finally {
		await scheda.chiudi();
	}
}

const INCOLLATE = 10000;  // pairs pasted

// Milliseconds from a paste of INCOLLATE pairs and * to the lookup prompt
// on the screen, laid out, and the same for the same text as a file.
async function incollaControFile(navigatore, cartella) {
	const testo = elencoDiCoppie(INCOLLATE).toString();
	const file = path.join(cartella, "incollate.txt");
	writeFileSync(file, testo);
	const scheda = await navigatore.scheda();
	try {
		await scheda.apri(pathToFileURL(path.resolve(pagina)).href);
		const dalFile = await tempoDelSelettore(scheda, file, PRIMA);
		await scheda.apri(pathToFileURL(path.resolve(pagina)).href);
		for (const fine = Date.now() + 60000; !await scheda.valuta("!document.getElementById('ingresso').disabled");)
			if (Date.now() > fine)
				throw new Error("the page did not start");
		const incollato = await scheda.valuta(`new Promise(fatto => {
			const u = document.getElementById('uscita'), r = document.getElementById('ingresso'), fine = ${JSON.stringify(PRIMA)};
			const evento = new Event("paste", { bubbles: true, cancelable: true });
			const testo = ${JSON.stringify(testo)};
			Object.defineProperty(evento, "clipboardData", { value: { getData: tipo => tipo === "text/plain" ? testo : "" } });
			const inizio = performance.now();
			new MutationObserver((_, osservatore) => {
				if (!u.lastChild?.textContent.endsWith(fine))
					return;
				osservatore.disconnect();
				void u.scrollHeight;
				fatto(performance.now() - inizio);
			}).observe(u, { childList: true, subtree: true, characterData: true });
			r.focus();
			r.dispatchEvent(evento);
		})`);
		return [incollato, dalFile];
	} finally {
		await scheda.chiudi();
	}
}

// The processes below `radice`, itself among them.
function albero(radice) {
	const figli = new Map();
	for (const voce of readdirSync("/proc").filter(v => /^\d+$/.test(v))) {
		try {
			// The parent is the field after the command's closing parenthesis.
			const padre = Number(readFileSync(`/proc/${voce}/stat`, "latin1").split(") ")[1].split(" ")[1]);
			figli.set(padre, [...figli.get(padre) ?? [], Number(voce)]);
		} catch {
			// Gone meanwhile.
		}
	}
	const tutti = [radice];
	for (let i = 0; i < tutti.length; i++)
		tutti.push(...figli.get(tutti[i]) ?? []);
	return tutti;
}

// KiB the processes below `radice` take, each counted for its share of
// what they share.
function pss(radice) {
	let totale = 0;
	for (const pid of albero(radice)) {
		try {
			totale += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "latin1"))?.[1] ?? 0);
		} catch {
			// Gone meanwhile.
		}
	}
	return totale;
}

// The peak of pss(radice()) while `lavoro` runs, sampled every 200 ms.
async function colPicco(radice, lavoro) {
	let picco = 0, campiona = true;
	const campioni = (async () => {
		while (campiona) {
			const r = radice();
			if (r)
				picco = Math.max(picco, pss(r));
			await new Promise(fatto => setTimeout(fatto, 200));
		}
	})();
	try {
		return [await lavoro(), picco];
	} finally {
		campiona = false;
		await campioni;
	}
}

// A list of about `byte` bytes, in the pairs elencoDiCoppie makes, written
// a piece at a time.
function elencoGrande(cartella, byte) {
	const file = path.join(cartella, "grande.txt");
	writeFileSync(file, "");
	const PEZZO = 100000;
	const quante = Math.ceil(byte / 24);
	for (let da = 0; da < quante; da += PEZZO) {
		const righe = [];
		for (let i = da; i < Math.min(quante, da + PEZZO); i++) {
			const n = String(i).padStart(6, "0");
			righe.push(`parola${n} word${n}\n`);
		}
		appendFileSync(file, righe.join(""));
	}
	appendFileSync(file, "*\n");
	return file;
}

// The engine's own processes: the one our process started for it, and
// all below.
function radiceDel(motore) {
	const nomi = { chromium: /chrom/, firefox: /firefox/, webkit: /WebKitWebDriver/ }[motore];
	return albero(process.pid).find(pid => {
		try {
			return nomi.test(readFileSync(`/proc/${pid}/comm`, "latin1"));
		} catch {
			return false;
		}
	});
}

// In the page, from its start: the longest gap between frames since
// misura.inizio, in window.salto; the bytes handed ahead, in
// window.osservato (navigatori.mjs).
const OSSERVA_GRANDE = `(() => {
	${osserva("document.getElementById('stato').textContent")};
	window.salto = 0;
	let prima = null;
	const fotogramma = t => {
		if (window.misura?.inizio && !window.misura.fine) {
			if (prima !== null)
				window.salto = Math.max(window.salto, t - prima);
			prima = t;
		}
		requestAnimationFrame(fotogramma);
	};
	requestAnimationFrame(fotogramma);
})()`;

async function grandeNelMotore(motore, navigatore, file) {
	const scheda = await navigatore.scheda();
	try {
		await scheda.apri(pathToFileURL(path.resolve(pagina)).href);
		await scheda.valuta(OSSERVA_GRANDE);
		const [tempo, picco] = await colPicco(() => radiceDel(motore), () => tempoDelSelettore(scheda, file, PRIMA));
		const [salto, avanti] = await scheda.valuta("[window.salto, window.osservato.avantiMassimo]");
		return { tempo, picco, salto, avanti };
	} finally {
		await scheda.chiudi();
	}
}

async function mainGrande() {
	const cartella = mkdtempSync(path.join(tmpdir(), "banco-pagina-"));
	const motori = ["chromium", "firefox", "webkit"].filter(m => eseguibile(m) && (m !== "webkit" || process.env.DISPLAY));
	try {
		const file = elencoGrande(cartella, Number(process.argv[5] ?? 1e9));
		const byte = statSync(file).size;
		let figlio = null;
		const [tempo, picco] = await colPicco(() => figlio, () => conNode(file, cartella, pid => { figlio = pid; }));
		console.log(`a list of ${byte} bytes, once in each`);
		console.log(`node ${process.version}: ${(tempo / 1000).toFixed(1)} s, peak ${(picco / 1024).toFixed(0)} MiB`);
		for (const m of motori) {
			const navigatore = await avvia(m);
			try {
				const r = await grandeNelMotore(m, navigatore, file);
				console.log(`${m} (${await navigatore.versione()}): ${(r.tempo / 1000).toFixed(1)} s, ` +
					`longest frame gap ${r.salto.toFixed(0)} ms, peak ${(r.picco / 1024).toFixed(0)} MiB, ` +
					`at most ${r.avanti} bytes ahead`);
			} finally {
				await navigatore.chiudi();
			}
		}
	} finally {
		rmSync(cartella, { recursive: true, force: true });
	}
}

async function main() {
	const cartella = mkdtempSync(path.join(tmpdir(), "banco-pagina-"));
	// WebKitGTK needs a display: run under xvfb-run to include it.
	const motori = ["chromium", "firefox", "webkit"].filter(m => eseguibile(m) && (m !== "webkit" || process.env.DISPLAY));
	const navigatori = {};
	try {
		const file = elenco(cartella);
		for (const m of motori)
			navigatori[m] = await avvia(m);
		const tempi = { node: [] };
		for (const m of motori)
			tempi[m] = [];
		for (let giro = 0; giro < Number(giri); giro++) {
			tempi.node.push(await conNode(file, cartella));
			for (const m of motori)
				tempi[m].push(await nelMotore(navigatori[m], file));
		}
		const base = mediana(tempi.node);
		console.log(`${coppie} pairs, medians of ${giri} interleaved rounds`);
		console.log(`node ${process.version}: ${(base / 1000).toFixed(3)} s`);
		for (const m of motori) {
			const t = mediana(tempi[m]);
			console.log(`${m} (${await navigatori[m].versione()}): ${(t / 1000).toFixed(3)} s, ` +
				`${(t / base).toFixed(2)} times node's (aim: 1.5)`);
		}
		console.log(`Enter to the frame that shows the answer, ${PIENO} pairs loaded, median of ${RICERCHE} lookups (aim: 50 ms)`);
		for (const m of motori)
			console.log(`${m}: ${(await invioAlFotogramma(navigatori[m], cartella)).toFixed(1)} ms`);
		console.log(`${INCOLLATE} pairs pasted, to the lookup prompt, against the same as a file`);
		for (const m of motori) {
			const [incollato, dalFile] = await incollaControFile(navigatori[m], cartella);
			console.log(`${m}: pasted ${(incollato / 1000).toFixed(3)} s, as a file ${(dalFile / 1000).toFixed(3)} s`);
		}
	} finally {
		for (const n of Object.values(navigatori))
			await n.chiudi();
		rmSync(cartella, { recursive: true, force: true });
	}
}

await (grande ? mainGrande() : main());
