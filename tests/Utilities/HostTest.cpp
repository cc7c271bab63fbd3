// The host layer: thread names, error texts and the original standard error.
#include "Utilities/HostDebugger.h"
#include "Utilities/HostErrors.h"
#include "Utilities/HostFile.h"
#include "Utilities/HostThreadName.h"

#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

// Exercises the host helpers and compares their answers with independent sources: a literal table
// for thread names, strerror for error texts, a pipe in place of standard error for debugger
// output, and time() around a file's creation for birth times. The tests share no variables, but
// two touch process-wide state: errno, and descriptor 2, which is put back before the result is
// judged.
TEST(HostTest, ThreadNamesKeepFifteenBytesWithoutSplittingCharacters)
{
	const struct
	{
		const char* name;
		const char* expected;
	} cases[] = {
		{"EE Core", "EE Core"},
		{"GameDatabaseLoader", "GameDatabaseLoa"},
		{"Redirect_Stdout", "Redirect_Stdout"},
		// 14 ASCII bytes, then a 2-byte character that would end at byte 16.
		{"abcdefghijklmn\xc3\xa9x", "abcdefghijklmn"},
		{"", ""},
	};
	for (const auto& c : cases)
	{
		Watchdog watchdog(30, "the named thread");
		std::string seen;
		// The name goes onto a short-lived thread, so the runner's own name stays, and join makes
		// seen ready to compare.
		std::thread([&] {
			HostSetThreadName(c.name);
			char buffer[32];
			seen = HostGetThreadName(buffer, sizeof(buffer));
		}).join();
		EXPECT_EQ(seen, c.expected) << c.name;
	}
}

TEST(HostTest, ErrorTextsAreTheHostsOwn)
{
	for (int code : {ENOENT, EACCES, ENOMEM, EINTR})
		EXPECT_EQ(HostErrorText(code), wxString::FromUTF8(std::strerror(code))) << code;
	// An unknown code gives an empty text here, where glibc's strerror would answer "Unknown error
	// 98765".
	EXPECT_TRUE(HostErrorText(98765).empty());
	errno = EBADF;
	EXPECT_EQ(HostLastError(), EBADF);
}

TEST(HostTest, DebuggerOutputBypassesLaterRedirection)
{
	// Redirect standard error into a pipe, as the program log does later: debugger
	// output must still go to the standard error the process started with.
	int pipeFds[2];
	ASSERT_EQ(pipe(pipeFds), 0);
	const int saved = dup(STDERR_FILENO);
	ASSERT_GE(saved, 0);
	ASSERT_GE(dup2(pipeFds[1], STDERR_FILENO), 0);
	HostWriteOriginalStderr("[debugger output]\n", 18);
	dup2(saved, STDERR_FILENO);
	close(saved);
	close(pipeFds[1]);
	// With the write ends closed, an empty pipe reads as 0. If a copy were still open elsewhere,
	// this mode makes read return -1 instead of hanging, and the check below accepts both.
	fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
	char buffer[64];
	const ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
	close(pipeFds[0]);
	EXPECT_LE(got, 0) << "debugger output went to the redirected stream";
}

TEST(HostTest, NoDebuggerUnderTheTestRunner)
{
	EXPECT_FALSE(HostDebuggerAttached());
}

TEST(HostTest, ABirthTimeIsTheCreationsSecondOrNoneWhereTheFileSystemKeepsNone)
{
	char folder[] = "/tmp/orvex-birth-XXXXXX";
	ASSERT_NE(nullptr, mkdtemp(folder));
	const std::string file = std::string(folder) + "/card";
	const s64 before = static_cast<s64>(std::time(nullptr));
	const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
	ASSERT_GE(fd, 0);
	::close(fd);
	const s64 after = static_cast<s64>(std::time(nullptr));
	const s64 born = HostFileBirthTime(file.c_str());
	if (born != -1)
	{
		EXPECT_GE(born, before - 1);
		EXPECT_LE(born, after + 1);
	}
	EXPECT_EQ(-1, HostFileBirthTime((file + "-missing").c_str()));
	::unlink(file.c_str());
	::rmdir(folder);
}
