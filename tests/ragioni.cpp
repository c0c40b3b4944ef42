// Prints the C library's words for each error that the tests provoke in the
// program, one "NAME words" a line.  Built as the program is, it speaks for
// the same C library: musl and Windows' C runtime word them otherwise than
// glibc, whose words the Python running the tests would give.
#include <cerrno>
#include <cstdio>
#include <cstring>

int main()
{
	const struct {
		const char* nome;
		int numero;
	} errori[] = {
		{"ENOSPC", ENOSPC}, {"EBADF", EBADF}, {"EISDIR", EISDIR}, {"ENOMEM", ENOMEM}, {"EIO", EIO},
	};
	for (const auto& e : errori)
		std::printf("%s %s\n", e.nome, std::strerror(e.numero));
	return 0;
}
