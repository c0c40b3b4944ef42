// ESLint's recommended rules for the page's script (tests/controlli.py):
// its parts, each an ES module that web/componi.py joins into one script
// that runs in the page and, as the program's worker, in a worker; the
// page defines PROGRAMMA and ELENCO before it.  The tests of the parts run
// under node.
import js from "@eslint/js";
import globals from "globals";

export default [
	js.configs.recommended,
	{
		files: ["web/*.js"],
		languageOptions: {
			ecmaVersion: "latest",
			sourceType: "module",
			globals: { ...globals.browser, ...globals.worker, PROGRAMMA: "readonly", ELENCO: "readonly" },
		},
	},
	{
		files: ["tests/parti/*.mjs", "tests/pagina/*.mjs", "tests/pagina.mjs"],
		languageOptions: { ecmaVersion: "latest", sourceType: "module", globals: { ...globals.node } },
	},
];
