// Included by each library that the tests preload into the program: once
// loaded, it writes to the file that DIZIONARIO_PRESENTE names, so that a
// test can tell a preload that took hold from one that a loader ignored
// (macOS's ignores LD_PRELOAD, and no loader preloads into a static program).

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void Presente()
{
	const char* segno = std::getenv("DIZIONARIO_PRESENTE");
	if (std::FILE* f = segno ? std::fopen(segno, "a") : nullptr) {
		std::fputs("presente\n", f);
		std::fclose(f);
	}
}

} // namespace
