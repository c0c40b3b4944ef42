// The three engines the page is tested in, behind one small interface:
// Chromium (over CDP) and Firefox ESR (over WebDriver BiDi) driven by
// puppeteer-core, WebKitGTK's MiniBrowser by selenium-webdriver through
// WebKitWebDriver (W3C WebDriver), which needs a display: run it under
// xvfb-run.  Keys go in one at a time as key events, buttons are clicked
// with the pointer.
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import path from "node:path";
import puppeteer from "puppeteer-core";
import { Builder, By, Key } from "selenium-webdriver";

export const MOTORI = ["chromium", "firefox", "webkit"];
export const ATTESA = 20000;  // milliseconds for the page to show what is expected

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

// Keys by name; IndietroTab is Shift-Tab.
const TASTI_PUPPETEER = { Invio: "Enter", Su: "ArrowUp", Giu: "ArrowDown", Tab: "Tab", PaginaSu: "PageUp", Inizio: "Home" };
const TASTI_WEBDRIVER = { Invio: Key.ENTER, Su: Key.ARROW_UP, Giu: Key.ARROW_DOWN, Tab: Key.TAB, PaginaSu: Key.PAGE_UP,
	Inizio: Key.HOME };

class SchedaPuppeteer {
	constructor(pagina) {
		this.p = pagina;
		this.viste = [];
		pagina.on("request", r => this.viste.push(r.url()));
	}

	async apri(url) {
		await this.p.goto(url);
	}

	// An expression's value, awaited where it is a promise.
	valuta(espressione) {
		return this.p.evaluate(espressione);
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

	async ctrl(lettera) {
		await this.p.keyboard.down("Control");
		await this.p.keyboard.press(lettera);
		await this.p.keyboard.up("Control");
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

	// Every URL the tab asked for, as the engine reports them.
	richieste() {
		return this.viste;
	}

	async chiudi() {
		await this.p.close();
	}
}

class NavigatorePuppeteer {
	static async avvia(motore) {
		const n = new NavigatorePuppeteer();
		const comuni = { executablePath: eseguibile(motore), headless: true, protocolTimeout: 300000 };
		n.b = await puppeteer.launch(motore === "firefox" ? { ...comuni, browser: "firefox" } : {
			...comuni,
			// Root's Chromium needs --no-sandbox; the rest keeps it from
			// reaching for the network on its own.
			args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
				"--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
		});
		return n;
	}

	async scheda() {
		return new SchedaPuppeteer(await this.b.newPage());
	}

	async versione() {
		return this.b.version();
	}

	async chiudi() {
		await this.b.close();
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

	async ctrl(lettera) {
		await this.d.actions().keyDown(Key.CONTROL).sendKeys(lettera).keyUp(Key.CONTROL).perform();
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

	// WebDriver cannot tell what a page asks of the network.
	richieste() {
		return null;
	}

	async chiudi() {}
}

// A free port on the loopback, for WebKitWebDriver.
function portaLibera() {
	return new Promise((fatto, errore) => {
		const s = createServer();
		s.on("error", errore);
		s.listen(0, "127.0.0.1", () => {
			const { port } = s.address();
			s.close(() => fatto(port));
		});
	});
}

class NavigatoreWebKit {
	static async avvia() {
		const n = new NavigatoreWebKit();
		const browser = miniBrowser();
		if (!browser)
			throw new Error("WebKitGTK's MiniBrowser is nowhere under /usr/lib");
		const porta = await portaLibera();
		n.servizio = spawn(eseguibile("webkit"), ["--host=127.0.0.1", "--port=" + porta], { stdio: "ignore" });
		const indirizzo = `http://127.0.0.1:${porta}`;
		for (let fine = Date.now() + ATTESA; ; await dorme(100)) {
			try {
				if ((await fetch(indirizzo + "/status")).ok)
					break;
			} catch (e) {
				if (Date.now() > fine)
					throw new Error("WebKitWebDriver did not answer on " + indirizzo);
			}
		}
		n.d = await new Builder().usingServer(indirizzo).withCapabilities({
			browserName: "MiniBrowser",
			"webkitgtk:browserOptions": { binary: browser, args: ["--automation"] },
		}).build();
		await n.d.manage().setTimeouts({ script: 300000, pageLoad: 60000 });
		return n;
	}

	// One window serves every session: each opens the page anew.
	async scheda() {
		return new SchedaWebDriver(this.d);
	}

	async versione() {
		const c = await this.d.getCapabilities();
		return `${c.get("browserName")} ${c.get("browserVersion")}`;
	}

	async chiudi() {
		try {
			await this.d.quit();
		} finally {
			this.servizio.kill();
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

// Milliseconds from the file picker's change to the screen's ending with
// `fine`, measured in the page, for the file at `percorso`, once the page
// that is open waits for input.
export async function tempoDelSelettore(scheda, percorso, fine, attesa = 600000) {
	await aspetta(scheda, "!document.getElementById('ingresso').disabled && " +
		"document.getElementById('uscita').textContent.length > 0", 20000, "the page did not start its program");
	await scheda.valuta(`(() => {
		const u = document.getElementById('uscita');
		window.misura = {};
		document.getElementById('file').addEventListener('change', () => { misura.inizio = performance.now(); },
			{ capture: true });
		new MutationObserver(() => {
			if (!misura.fine && u.textContent.endsWith(${JSON.stringify(fine)}))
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
