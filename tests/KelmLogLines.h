#pragma once
// Reads the engine's log as lines: which lines hold more than one message, told by
// the beginnings of the messages a test expects (a message begins a line, or follows
// the "date time|thread|" stamp of a time-stamped line).
#include <sstream>
#include <string>
#include <vector>

namespace KelmTest
{
    /** The log's lines in which one of the given message beginnings stands anywhere
    * else: two messages that ran together. */
    inline std::vector<std::string> LinesWithTwoMessages(const std::string& log, const std::vector<std::string>& beginnings)
    {
        std::vector<std::string> joined;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);)
        {
            for (const std::string& begin : beginnings)
            {
                bool bad = false;
                for (size_t at = line.find(begin); at != std::string::npos && !bad; at = line.find(begin, at + 1))
                    bad = at != 0 && line[at - 1] != '|';
                if (bad)
                {
                    joined.push_back(line);
                    break;
                }
            }
        }
        return joined;
    }

    /** The lines of a text, without their line breaks. */
    inline std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            out.push_back(line);
        return out;
    }
}
