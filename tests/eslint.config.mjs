// ESLint's recommended rules for the page's script (tests/controlli.py):
// one classic script that runs in the page and, as the program's worker,
// in a worker; the page defines PROGRAMMA and ELENCO before it.
import js from "@eslint/js";
import globals from "globals";

export default [
	js.configs.recommended,
	{
		files: ["web/pagina.js"],
		languageOptions: {
			ecmaVersion: "latest",
			sourceType: "script",
			globals: { ...globals.browser, ...globals.worker, PROGRAMMA: "readonly", ELENCO: "readonly" },
		},
	},
];
