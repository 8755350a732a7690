#pragma once
// Helpers of the asset tests that run the engine program or talk to the
// Python HTTP peer (tests/assets/data/url_server.py).
#include "tests/KelmChildProcess.h"
#include "util/MD5.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace KelmAssetTests
{
namespace fs = std::filesystem;

#ifdef KELM_PROGRAM
/** Runs the program in the folder and waits (bounded) for it to end; its exit status. */
inline int RunProgram(const std::string& folder, const std::vector<std::string>& args)
{
	return KelmTest::RunToExit(KELM_PROGRAM, folder, args);
}

inline void WriteFile(const fs::path& path, const std::string& text)
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

#endif

#ifdef KELM_SOURCE_DIR
inline std::string UrlServerScript() { return std::string(KELM_SOURCE_DIR) + "/tests/assets/data/url_server.py"; }
#endif

/** The Python HTTP peer on 127.0.0.1: started with a pipe on its stdin (closing
 * it stops the server); the port comes from its first output line (0 when it
 * did not start). args: extra arguments (a certificate and key for HTTPS). */
class UrlTestPeer
{
public:
	explicit UrlTestPeer(const std::string& script, const std::string& args = "")
	{
		int in[2], out[2];
		if (pipe(in) != 0 || pipe(out) != 0)
			return;
		m_pid = fork();
		if (m_pid == 0)
		{
			dup2(in[0], 0);
			dup2(out[1], 1);
			close(in[1]);
			close(out[0]);
			const std::string cmd = "exec /usr/bin/python3 " + script + " " + args;
			execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
			_exit(127);
		}
		close(in[0]);
		close(out[1]);
		m_stdin = in[1];
		FILE* f = fdopen(out[0], "r");
		if (f && fscanf(f, "%d", &m_port) != 1)
			m_port = 0;
		if (f)
			fclose(f);
	}
	~UrlTestPeer()
	{
		if (m_stdin >= 0)
			close(m_stdin);
		if (m_pid > 0)
		{
			kill(m_pid, SIGTERM);
			waitpid(m_pid, nullptr, 0);
		}
	}
	UrlTestPeer(const UrlTestPeer&) = delete;
	UrlTestPeer& operator=(const UrlTestPeer&) = delete;
	int Port() const { return m_port; }
	std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
	pid_t m_pid = -1;
	int m_stdin = -1;
	int m_port = 0;
};
/** The lower-case hexadecimal MD5 digest of the bytes, as manifest lines give it. */
inline std::string Md5Of(const std::string& bytes)
{
	KelmEngine::MD5 md5;
	md5.feed(bytes);
	md5.finalize();
	return md5.hex(true);
}

#ifdef KELM_SOURCE_DIR
/** The HTTP peer serving one test's folder as the files of the asset server:
 * the peer reads the folder through a per-process link (named by
 * KELM_FILES_DIR), which each test points at its own folder. */
class ServedFolderPeer
{
public:
	explicit ServedFolderPeer(const std::string& tag)
		: m_link(fs::temp_directory_path() / (tag + "_" + std::to_string(getpid())))
	{
		setenv("KELM_FILES_DIR", m_link.c_str(), 1);
		m_peer = std::make_unique<UrlTestPeer>(UrlServerScript());
	}
	~ServedFolderPeer() { Unserve(); }
	ServedFolderPeer(const ServedFolderPeer&) = delete;
	ServedFolderPeer& operator=(const ServedFolderPeer&) = delete;

	int Port() const { return m_peer->Port(); }
	/** Serves the folder; the asset server URL of it. */
	std::string Serve(const fs::path& folder)
	{
		fs::remove(m_link);
		fs::create_symlink(folder, m_link);
		return m_peer->Base() + "/files/";
	}
	void Unserve() { fs::remove(m_link); }

private:
	fs::path m_link;
	std::unique_ptr<UrlTestPeer> m_peer;
};
#endif
} // namespace KelmAssetTests
