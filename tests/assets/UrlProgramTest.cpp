// Scripts in the engine program make web requests and downloads through the
// asynchronous loader: QEL.AppendURLRequest, QEL.AsyncDownload and
// QEL.EncodeURLQuery against a server this test starts on 127.0.0.1. A body
// that holds Lua code arrives as data and never runs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	/** Runs the program in the folder and waits (bounded) for it to end; its exit status. */
	int RunProgram(const std::string& folder, const std::vector<std::string>& args)
	{
		const pid_t pid = ::fork();
		if (pid == 0)
		{
			if (::chdir(folder.c_str()) != 0)
				::_exit(120);
			std::vector<std::string> copy = args;
			std::vector<char*> argv;
			std::string program = KELM_PROGRAM;
			argv.push_back(program.data());
			for (std::string& a : copy)
				argv.push_back(a.data());
			argv.push_back(nullptr);
			::execv(program.c_str(), argv.data());
			::_exit(121);
		}
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		int status = 0;
		while (std::chrono::steady_clock::now() < deadline)
		{
			if (::waitpid(pid, &status, WNOHANG) == pid)
				return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		::kill(pid, SIGKILL);
		::waitpid(pid, nullptr, 0);
		return -1;
	}

	void WriteFile(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	std::string ReadFile(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		return out.str();
	}

	/** The Python peer of the URL tests; stopped when its stdin closes. */
	struct ProgramPeer
	{
		ProgramPeer()
		{
			const std::string cmd = "/usr/bin/python3 " + std::string(KELM_SOURCE_DIR) + "/tests/assets/data/url_server.py";
			int in[2], out[2];
			if (pipe(in) != 0 || pipe(out) != 0)
				return;
			pid = fork();
			if (pid == 0)
			{
				dup2(in[0], 0);
				dup2(out[1], 1);
				close(in[1]);
				close(out[0]);
				execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), (char*)nullptr);
				_exit(127);
			}
			close(in[0]);
			close(out[1]);
			input = in[1];
			FILE* f = fdopen(out[0], "r");
			if (f && fscanf(f, "%d", &port) != 1)
				port = 0;
			if (f)
				fclose(f);
		}
		~ProgramPeer()
		{
			close(input);
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
		}
		pid_t pid = -1;
		int input = -1;
		int port = 0;
	};

	TEST(UrlProgram, ScriptsRequestAndDownloadThroughTheLoader)
	{
		ProgramPeer peer;
		ASSERT_GT(peer.port, 0);
		const fs::path dir = fs::temp_directory_path() / ("kelm_url_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		// a form's file part names a file: its bytes are never read from disk
		WriteFile(app / "secret.txt", "TOPSECRET");
		WriteFile(writable / "secret.txt", "TOPSECRET");
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", "local base = \"http://127.0.0.1:" + std::to_string(peer.port) + "\"\n" + R"LUA(
local started = false
done = 0
local function activate()
	if not started then
		started = true
		log("queued: " .. tostring(QEL.AppendURLRequest(base .. "/lua", [[log('lua: '..msg.code..' '..msg.rcode..' ['..msg.data..']\n'); done = done + 1]])) .. "\n")
		QEL.AsyncDownload(base .. "/ok", "dl/ok.txt", [[log('file: '..msg.DownloadState..' '..msg.totalFileSize..' '..msg.rcode..'\n'); done = done + 1]], "")
		QEL.AsyncDownload(base .. "/missing", "dl/missing.txt", [[log('missing: '..msg.DownloadState..' '..msg.rcode..'\n'); done = done + 1]], "")
		QEL.AppendURLRequest({url = base .. "/echo", postfields = "a=1", headers = {["X-Test"] = "yes"}}, [[log('post: '..msg.data..'\n')]], nil, "self")
		log("after self\n")
		QEL.AppendURLRequest(base .. "/echo", [[log('form: '..msg.rcode..' '..tostring(msg.data:find('name="f"') ~= nil)..' '..tostring(msg.data:find('TOPSECRET', 1, true) == nil)..'\n'); done = done + 1]],
			{f = {file = "secret.txt", type = "text/plain"}, n = 5})
		log("query: " .. QEL.EncodeURLQuery(base, {"a", 1, b = 2}) .. "\n")
		log("query2: " .. QEL.EncodeURLQuery(nil, {q = "a b&c"}) .. "\n")
	end
	if done >= 4 then KelmGlobal.Exit(0) end
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		const std::string url = "http://127.0.0.1:" + std::to_string(peer.port);
		for (const std::string& line : {
				 std::string("queued: true"),
				 std::string("lua: 0 200 [os.exit(3) -- ]] \"quoted\"\n]"),
				 std::string("file: complete 10 200"),
				 std::string("missing: terminated 404"),
				 std::string("post: posted:a=1\nafter self"),
				 std::string("form: 200 true true"),
				 "query: " + url + "?a=1&b=2",
				 std::string("query2: ?q=a+b%26c"),
			 })
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		EXPECT_EQ("hello body", ReadFile(writable / "dl/ok.txt"));
		fs::remove_all(dir);
	}
} // namespace
