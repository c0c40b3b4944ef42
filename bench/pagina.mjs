// The page's benchmark: a list of 250,000 pairs (6 MB) given to the page's
// file picker, timed in the page from the picker's change to the lookup
// prompt, against node running the same WebAssembly module (web/wasi.mjs) on
// the same list, from its start to its exit.  Rounds are interleaved, and
// the medians printed, with each engine's time as a ratio to node's.  It
// drives the browsers as the page's tests do (npm ci in tests/ first).
//
// usage: node bench/pagina.mjs PAGE MODULE [ROUNDS [PAIRS]]
//   PAGE: build-wasi/dizionario.html; MODULE: build-wasi/dizionario-asincrono.wasm,
//   the module inside the page
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, openSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { avvia, elencoDiCoppie, eseguibile, tempoDelSelettore } from "../tests/navigatori.mjs";

const QUI = path.dirname(new URL(import.meta.url).pathname);
const [pagina, modulo, giri = "3", quante = "250000"] = process.argv.slice(2);
if (!pagina || !modulo)
	throw new Error("usage: node bench/pagina.mjs PAGE MODULE [ROUNDS [PAIRS]]");
const coppie = Number(quante);

// The lookup prompt, as the tests spell it.
const PRIMA = execFileSync("python3", ["-c", "import comune, sys; sys.stdout.write(comune.PRIMA.decode())"],
	{ cwd: path.join(QUI, "..", "tests"), encoding: "utf-8" });

function elenco(cartella) {
	const file = path.join(cartella, "elenco.txt");
	writeFileSync(file, elencoDiCoppie(coppie));
	return file;
}

// Milliseconds from node's start to its exit, the list on its standard input.
function conNode(file, cartella) {
	return new Promise((fatto, errore) => {
		const inizio = process.hrtime.bigint();
		const figlio = spawn(process.execPath, ["--no-warnings", path.join(QUI, "..", "web", "wasi.mjs"), modulo], {
			stdio: [openSync(file, "r"), openSync(path.join(cartella, "uscita.txt"), "w"), "inherit"],
		});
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
	} finally {
		for (const n of Object.values(navigatori))
			await n.chiudi();
		rmSync(cartella, { recursive: true, force: true });
	}
}

await main();
