// The three engines the page is tested in, behind one small interface:
// Chromium (over CDP) and Firefox ESR (over WebDriver BiDi) driven by
// puppeteer-core, WebKitGTK's MiniBrowser by selenium-webdriver through
// WebKitWebDriver (W3C WebDriver), which needs a display: run it under
// xvfb-run.  Keys go in one at a time as key events, buttons are clicked
// with the pointer.  A tab can be asked for in dark mode, or with
// scripting off; every wait has a deadline.
import { existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { inflateSync } from "node:zlib";
import puppeteer from "puppeteer-core";
import { Builder, By, Key } from "selenium-webdriver";
import remote from "selenium-webdriver/remote/index.js";

export const MOTORI = ["chromium", "firefox", "webkit"];
export const ATTESA = 20000;  // milliseconds for the page to show what is expected
const ATTESA_COMANDO = 60000;  // milliseconds for the engine to carry out one command

const dorme = ms => new Promise(fatto => setTimeout(fatto, ms));

// The program a name stands for on the PATH, or null.
export function trova(nome) {
	for (const cartella of (process.env.PATH || "").split(":")) {
		const percorso = path.join(cartella, nome);
		if (cartella && existsSync(percorso))
			return percorso;
	}
	return null;
}

// WebKitGTK's MiniBrowser, which Debian keeps beside the library, in a
// folder named for the processor: /usr/lib/TRIPLE/webkit2gtk-4.1/.
function miniBrowser() {
	const voci = cartella => {
		try {
			return readdirSync(cartella, { withFileTypes: true }).filter(v => v.isDirectory()).map(v => v.name);
		} catch {
			return [];
		}
	};
	for (const triplo of ["", ...voci("/usr/lib")]) {
		const qui = path.join("/usr/lib", triplo);
		for (const voce of voci(qui).filter(v => /^webkit(2)?gtk-/.test(v)).sort().reverse()) {
			const binario = path.join(qui, voce, "MiniBrowser");
			if (existsSync(binario))
				return binario;
		}
	}
	return null;
}

// What each engine is started from; the test names it where it is missing.
export function eseguibile(motore) {
	return { chromium: trova("chromium"), firefox: trova("firefox-esr"), webkit: trova("WebKitWebDriver") }[motore];
}

// A tab's kind: the browser as it comes, in dark mode, or with scripting off.
export const COMUNE = "comune", SCURO = "scuro", SENZA_SCRIPT = "senza-script", FORZATI = "colori-forzati";

// A case that this engine cannot run, and why.
export class Salta extends Error {}

// Keys by name; IndietroTab is Shift-Tab.
const TASTI_PUPPETEER = { Invio: "Enter", Su: "ArrowUp", Giu: "ArrowDown", Tab: "Tab", PaginaSu: "PageUp", Inizio: "Home",
	Esc: "Escape", F1: "F1" };
const TASTI_WEBDRIVER = { Invio: Key.ENTER, Su: Key.ARROW_UP, Giu: Key.ARROW_DOWN, Tab: Key.TAB, PaginaSu: Key.PAGE_UP,
	Inizio: Key.HOME, Esc: Key.ESCAPE, F1: Key.F1 };

// The pages of a PDF: its page objects, which Firefox keeps in compressed
// object streams.
function pagineDelPdf(pdf) {
	const testi = [pdf.toString("latin1")];
	for (const flusso of testi[0].matchAll(/stream\r?\n/g)) {
		const inizio = flusso.index + flusso[0].length;
		try {
			testi.push(inflateSync(pdf.subarray(inizio, pdf.indexOf("endstream", inizio))).toString("latin1"));
		} catch {
			// Not compressed, or not with zlib: its text is in testi[0].
		}
	}
	return testi.join("\n").match(/\/Type\s*\/Page(?![a-zA-Z])/g)?.length ?? 0;
}

const RIPETI = 15000, VOLTE = 3, SCADUTA = Symbol("scaduta");

class SchedaPuppeteer {
	constructor(pagina) {
		this.p = pagina;
		this.valutate = 0;
		this.viste = [];
		this.messaggi = [];
		pagina.on("request", r => this.viste.push(r.url()));
		pagina.on("console", m => {
			if (["error", "warn", "warning"].includes(m.type()))
				this.messaggi.push(`console.${m.type()}: ${m.text()}`);
		});
		pagina.on("pageerror", e => this.messaggi.push("error: " + (e.message || e)));
		// A page opened anew over a run that holds input asks first, and
		// the case means to leave it.
		pagina.on("dialog", d => d.type() === "beforeunload" ? d.accept() : d.dismiss());
	}

	async apri(url) {
		await this.p.goto(url);
	}

	// An expression's value, awaited where it is a promise.  Firefox has
	// been seen to answer no evaluate for a minute, with the page alive: an
	// evaluate not answered in RIPETI ms is asked again, and the page
	// gives the second ask the first one's value, so that an expression
	// runs once however many times it is asked for (each is numbered; the
	// page keeps the last few).  A page that does not answer the second
	// ask either fails the case as before.
	async valuta(espressione) {
		const numero = ++this.valutate;
		// Run at once, with no promise job, which a page with scripting off
		// never runs.
		const una = `(() => {
			const fatte = globalThis[Symbol.for("valutate")] ??= new Map();
			if (!fatte.has(${numero})) {
				try {
					fatte.set(${numero}, { valore: (${espressione}) });
				} catch (errore) {
					fatte.set(${numero}, { errore });
				}
			}
			fatte.delete(${numero - 8});
			const esito = fatte.get(${numero});
			if ("errore" in esito)
				throw esito.errore;
			return esito.valore;
		})()`;
		for (let volta = 1; ; volta++) {
			const risposta = this.p.evaluate(una);
			if (volta === VOLTE)
				return risposta;
			let scaduta;
			const scadenza = new Promise(fatto => { scaduta = setTimeout(fatto, RIPETI, SCADUTA); });
			try {
				const esito = await Promise.race([risposta, scadenza]);
				if (esito !== SCADUTA)
					return esito;
			} finally {
				clearTimeout(scaduta);
			}
			risposta.catch(() => {});
			console.error(`navigatori.mjs: no answer to an evaluate in ${RIPETI / 1000} s; asked again (${volta + 1} of ${VOLTE})`);
		}
	}

	async scrivi(testo) {
		await this.p.keyboard.type(testo);
	}

	async tasto(nome) {
		if (nome === "IndietroTab") {
			await this.p.keyboard.down("Shift");
			await this.p.keyboard.press("Tab");
			await this.p.keyboard.up("Shift");
		} else {
			await this.p.keyboard.press(TASTI_PUPPETEER[nome]);
		}
	}

	// A key with the modifiers held: "Control", "Alt".
	async con(modificatori, lettera) {
		for (const m of modificatori)
			await this.p.keyboard.down(m);
		await this.p.keyboard.press(lettera);
		for (const m of [...modificatori].reverse())
			await this.p.keyboard.up(m);
	}

	ctrl(lettera) {
		return this.con(["Control"], lettera);
	}

	async clicca(selettore) {
		await this.p.click(selettore);
	}

	async file(selettore, percorso) {
		const campo = await this.p.$(selettore);
		await campo.uploadFile(percorso);
	}

	async dimensioni(larghezza, altezza) {
		await this.p.setViewport({ width: larghezza, height: altezza });
	}

	// The page laid out as it prints.
	async stampa() {
		try {
			await this.p.emulateMediaType("print");
		} catch (errore) {
			throw new Salta("the engine cannot lay the page out for print here: " + errore.message);
		}
	}

	// The pages the page prints on, printed to PDF as the print dialog
	// does (Firefox's BiDi has no print media to emulate, but prints).
	async pagineStampate() {
		return pagineDelPdf(Buffer.from(await this.p.pdf({ format: "A4" })));
	}

	// Every URL the tab asked for, as the engine reports them.
	richieste() {
		return this.viste;
	}

	// The errors and warnings the engine logged for the tab.
	console() {
		return this.messaggi;
	}

	async chiudi() {
		await this.p.close();
	}
}

// Firefox's dark mode and scripting are preferences of the whole browser,
// which WebDriver BiDi cannot change: a browser of their own each.
const PREFERENZE_FIREFOX = {
	[COMUNE]: {},
	[SCURO]: { "layout.css.prefers-color-scheme.content-override": 0 },
	[SENZA_SCRIPT]: { "javascript.enabled": false },
	// The page's colours always the system's: forced-colors matches.
	[FORZATI]: { "browser.display.document_color_use": 2 },
};

class NavigatorePuppeteer {
	static async avvia(motore) {
		const n = new NavigatorePuppeteer();
		n.motore = motore;
		n.browser = {};
		await n.browserPer(COMUNE);
		return n;
	}

	browserPer(tipo) {
		if (this.motore !== "firefox")
			tipo = COMUNE;
		if (!this.browser[tipo]) {
			const comuni = { executablePath: eseguibile(this.motore), headless: true, protocolTimeout: ATTESA_COMANDO };
			this.browser[tipo] = puppeteer.launch(this.motore === "firefox" ?
				{ ...comuni, browser: "firefox", extraPrefsFirefox: PREFERENZE_FIREFOX[tipo] } : {
					...comuni,
					// Root's Chromium needs --no-sandbox; the rest keeps it from
					// reaching for the network on its own.
					args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
						"--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
				});
		}
		return this.browser[tipo];
	}

	async scheda(tipo = COMUNE) {
		const pagina = await (await this.browserPer(tipo)).newPage();
		if (this.motore === "chromium" && tipo === SCURO)
			await pagina.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
		if (this.motore === "chromium" && tipo === SENZA_SCRIPT)
			await pagina.setJavaScriptEnabled(false);
		// puppeteer's own call knows no forced-colors: the protocol's does.
		if (this.motore === "chromium" && tipo === FORZATI)
			await (await pagina.createCDPSession()).send("Emulation.setEmulatedMedia",
				{ features: [{ name: "forced-colors", value: "active" }] });
		return new SchedaPuppeteer(pagina);
	}

	async versione() {
		return (await this.browserPer(COMUNE)).version();
	}

	async chiudi() {
		for (const b of Object.values(this.browser))
			await (await b).close();
	}
}

class SchedaWebDriver {
	constructor(driver) {
		this.d = driver;
	}

	async apri(url) {
		await this.d.get(url);
	}

	// An expression's value, awaited where it is a promise; an exception in
	// the page comes back as one here.
	async valuta(espressione) {
		const r = await this.d.executeAsyncScript(
			"const fatto = arguments[arguments.length - 1];" +
			"Promise.resolve().then(() => (" + espressione + ")).then(v => fatto({ v }), e => fatto({ e: String(e) }));");
		if (r && "e" in r)
			throw new Error(r.e);
		return r ? r.v : r;
	}

	async scrivi(testo) {
		await this.d.actions().sendKeys(testo).perform();
	}

	async tasto(nome) {
		if (nome === "IndietroTab")
			await this.d.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
		else
			await this.d.actions().sendKeys(TASTI_WEBDRIVER[nome]).perform();
	}

	async con(modificatori, lettera) {
		const tasti = modificatori.map(m => ({ Control: Key.CONTROL, Alt: Key.ALT })[m]);
		let azioni = this.d.actions();
		for (const t of tasti)
			azioni = azioni.keyDown(t);
		azioni = azioni.sendKeys(lettera);
		for (const t of [...tasti].reverse())
			azioni = azioni.keyUp(t);
		await azioni.perform();
	}

	ctrl(lettera) {
		return this.con(["Control"], lettera);
	}

	async clicca(selettore) {
		await this.d.findElement(By.css(selettore)).click();
	}

	async file(selettore, percorso) {
		await this.d.findElement(By.css(selettore)).sendKeys(percorso);
	}

	// The window, sized so that the page's viewport is as asked.
	async dimensioni(larghezza, altezza) {
		const finestra = this.d.manage().window();
		await finestra.setRect({ width: larghezza, height: altezza });
		const dentro = await this.valuta("[innerWidth, innerHeight]");
		const rett = await finestra.getRect();
		await finestra.setRect({ width: rett.width + larghezza - dentro[0], height: rett.height + altezza - dentro[1] });
	}

	stampa() {
		throw new Salta("WebDriver cannot lay the page out for print");
	}

	async pagineStampate() {
		let pdf;
		try {
			pdf = await this.d.printPage();
		} catch (errore) {
			throw new Salta("the WebDriver cannot print: " + errore.message);
		}
		return pagineDelPdf(Buffer.from(pdf, "base64"));
	}

	// WebDriver cannot tell what a page asks of the network, nor what the
	// engine logs.
	richieste() {
		return null;
	}

	console() {
		return null;
	}

	async chiudi() {}
}

// MiniBrowser's own options for a dark tab; scripting off and forced
// colours are tested in Chromium and Firefox.
const OPZIONI_MINIBROWSER = { [COMUNE]: [], [SCURO]: ["--dark-mode"] };

class NavigatoreWebKit {
	// WebKitWebDriver started by selenium-webdriver, which waits for it to
	// answer, for ATTESA at the most.
	static async avvia() {
		const n = new NavigatoreWebKit();
		n.browser = miniBrowser();
		if (!n.browser)
			throw new Error("WebKitGTK's MiniBrowser is nowhere under /usr/lib");
		n.servizio = new remote.DriverService.Builder(eseguibile("webkit"))
			.addArguments("--host=127.0.0.1").setHostname("127.0.0.1").build();
		n.indirizzo = await n.servizio.start(ATTESA);
		n.d = null;
		await n.sessione(COMUNE);
		return n;
	}

	// One window of a kind serves every session, each opening the page
	// anew; WebKitWebDriver drives one at a time.
	async sessione(tipo) {
		if (!(tipo in OPZIONI_MINIBROWSER))
			throw new Salta(`a tab of kind ${tipo} is tested in Chromium and Firefox`);
		if (this.d && this.tipo !== tipo) {
			const d = this.d;
			this.d = null;
			await d.quit();
		}
		if (!this.d) {
			const d = await new Builder().usingServer(this.indirizzo).withCapabilities({
				browserName: "MiniBrowser",
				"webkitgtk:browserOptions": { binary: this.browser, args: ["--automation", ...OPZIONI_MINIBROWSER[tipo]] },
			}).build();
			await d.manage().setTimeouts({ script: ATTESA_COMANDO, pageLoad: ATTESA_COMANDO });
			[this.d, this.tipo] = [d, tipo];
		}
		return this.d;
	}

	async scheda(tipo = COMUNE) {
		return new SchedaWebDriver(await this.sessione(tipo));
	}

	async versione() {
		const c = await (await this.sessione(COMUNE)).getCapabilities();
		return `${c.get("browserName")} ${c.get("browserVersion")}`;
	}

	async chiudi() {
		try {
			await this.d?.quit();
		} finally {
			await this.servizio.kill();
		}
	}
}

// Waits until `condizione`, an expression in the page, is true.
async function aspetta(scheda, condizione, attesa, perche) {
	for (const limite = Date.now() + attesa; !await scheda.valuta("!!(" + condizione + ")"); await dorme(50)) {
		if (Date.now() > limite)
			throw new Error(perche);
	}
}

// A list of `coppie` pairs of 24 bytes (`parola000000 word000000`), and `*`.
export function elencoDiCoppie(coppie) {
	const righe = [];
	for (let i = 0; i < coppie; i++) {
		const n = String(i).padStart(6, "0");
		righe.push(`parola${n} word${n}\n`);
	}
	return Buffer.from(righe.join("") + "*\n");
}

// In the page, from now on: what it hands its worker and what the worker
// says the program has read, as the case sees them, in window.osservato:
// bytes given (`dati`) and read (`letti`, as the worker said it while the
// run went on), the most given ahead of what was read, the messages of
// bytes, and each text the status line took at a message of the worker's
// (`rigaDiStato`, an expression of it), with what the program had read by
// then.
export const osserva = rigaDiStato => `(() => {
	const o = window.osservato = { dati: 0, letti: 0, avantiMassimo: 0, messaggi: 0, stati: [] };
	const manda = Worker.prototype.postMessage;
	Worker.prototype.postMessage = function (messaggio, ...resto) {
		if (!this.osservato) {
			// The page's own handler, wrapped: what was read is known before
			// the page answers, and the status line is seen as it left it.
			this.osservato = true;
			const pagina = this.onmessage;
			this.onmessage = evento => {
				// A message that comes after the run has ended, which the
				// page does not take, counts for nothing.
				if (!("stato" in document.body.dataset))
					o.letti = Math.max(o.letti, evento.data.letti ?? 0);
				pagina.call(this, evento);
				if (${rigaDiStato} !== o.stati.at(-1)?.[0])
					o.stati.push([${rigaDiStato}, o.letti]);
			};
		}
		if (messaggio.byte) {
			o.dati += messaggio.byte.length;
			o.messaggi++;
			o.avantiMassimo = Math.max(o.avantiMassimo, o.dati - o.letti);
		}
		return manda.call(this, messaggio, ...resto);
	};
})()`;

// Milliseconds from the file picker's change to the screen's ending with
// `fine`, laid out, measured in the page, for the file at `percorso`, once the page
// that is open waits for input.
export async function tempoDelSelettore(scheda, percorso, fine, attesa = 600000) {
	await aspetta(scheda, "!document.getElementById('ingresso').disabled && " +
		"document.getElementById('uscita').textContent.length > 0", 20000, "the page did not start its program");
	await scheda.valuta(`(() => {
		const u = document.getElementById('uscita');
		window.misura = {};
		document.getElementById('file').addEventListener('change', () => { misura.inizio = performance.now(); },
			{ capture: true });
		// The screen laid out, however the page defers it.
		new MutationObserver(() => {
			if (!misura.fine && u.textContent.endsWith(${JSON.stringify(fine)}) && u.scrollHeight >= 0)
				misura.fine = performance.now();
		}).observe(u, { childList: true, characterData: true, subtree: true });
	})()`);
	await scheda.file("#file", percorso);
	await aspetta(scheda, "window.misura.fine", attesa,
		`${percorso} did not lead to ${JSON.stringify(fine)} in ${attesa / 1000} s`);
	return scheda.valuta("misura.fine - misura.inizio");
}

export function avvia(motore) {
	return motore === "webkit" ? NavigatoreWebKit.avvia() : NavigatorePuppeteer.avvia(motore);
}
