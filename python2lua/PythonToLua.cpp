#include "python2lua/PythonToLua.h"

#include "Python3Lexer.h"
#include "Python3Parser.h"
#include "python2lua/Python3ToLuaVisitor.h"
#include "util/Logger.h"

namespace KelmEngine
{
namespace
{
/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t length;
        uint32_t code;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2, code = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, code = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, code = c & 0x07;
        else
            return false;
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}
/// Writes each syntax error as an "error:" line of the application log, with
/// its line and column; the default listener still writes it to standard error.
class LogErrorListener : public antlr4::BaseErrorListener
{
public:
    void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& message,
                     std::exception_ptr) override
    {
        CLogger::GetSingleton().WriteFormated("error: PythonToLua: line %zu:%zu %s\n", line, column, message.c_str());
    }
};
} // namespace

std::string KelmPythonToLua(const std::string& python)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(python.data());
    size_t offset = 0;
    if (python.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        offset = 3;
    if (!IsValidUtf8(bytes + offset, python.size() - offset))
        throw PythonTranslationError("UTF-8 string contains an illegal byte sequence");

    LogErrorListener log;
    antlr4::ANTLRInputStream input(python.data() + offset, python.size() - offset);
    python2lua::Python3Lexer lexer(&input);
    lexer.addErrorListener(&log);
    antlr4::CommonTokenStream tokens(&lexer);
    // Lexing everything first refuses too deep bracket nesting before the
    // parser recurses into it.
    tokens.fill();
    python2lua::Python3Parser parser(&tokens);
    parser.addErrorListener(&log);
    python2lua::Python3Parser::File_inputContext* tree = parser.file_input();

    python2lua::Python3ToLuaVisitor visitor;
    return visitor.Translate(tree);
}
} // namespace KelmEngine
