#include "app/BootStrapper.h"

#include "io/KelmFile.h"
#include "io/ReplacingFile.h"
#include "util/Logger.h"

#include <tinyxml.h>

namespace KelmEngine
{
namespace
{
bool EndsWith(const std::string& s, const char* suffix)
{
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

/// The text of the first top-level element of that name; false when the
/// element is missing or holds no text (the field is then left unchanged).
bool ReadElementText(TiXmlDocument& doc, const char* name, std::string& out)
{
    const TiXmlElement* elem = doc.FirstChildElement(name);
    if (!elem)
        return false;
    const char* text = elem->GetText();
    if (!text)
        return false;
    out = text;
    return true;
}
} // namespace

CBootStrapper::CBootStrapper() : m_sMainLoopFile(DefaultMainLoopFile()) {}

CBootStrapper* CBootStrapper::GetSingleton()
{
    static CBootStrapper s_instance;
    return &s_instance;
}

void CBootStrapper::LoadDefault()
{
    m_sMainLoopFile = DefaultMainLoopFile();
}

bool CBootStrapper::IsEmpty() const
{
    return m_sMainLoopFile == DefaultMainLoopFile();
}

bool CBootStrapper::LoadFromFile(const std::string& fileName)
{
    const std::string file = fileName.empty() ? std::string(DefaultBootStrapperFile()) : fileName;
    if (fileName.size() >= 5 && (EndsWith(fileName, ".lua") || EndsWith(fileName, ".qel")))
    {
        // A script name is the game-loop file itself.
        m_sMainLoopFile = fileName.compare(0, 2, "./") == 0 ? fileName.substr(2) : fileName;
        return true;
    }

    CKelmFile xmlFile(file.c_str());
    if (xmlFile.isEof() || !xmlFile.getBuffer() || xmlFile.getSize() == 0)
        return false;

    CLogger::GetSingleton().WriteFormated("load bootstrapper from xml file : %s \n", file.c_str());
    try
    {
        TiXmlDocument doc;
        const std::string text(xmlFile.getBuffer(), (size_t)xmlFile.getSize());
        // A document that is not well formed still counts as read: the
        // elements parsed before the error take effect.
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        std::string value;
        if (ReadElementText(doc, "MainGameLoop", value))
            m_sMainLoopFile = value;
        if (ReadElementText(doc, "ConfigFile", value))
            m_sConfigFile = value;
    }
    catch (...)
    {
        CLogger::GetSingleton().WriteFormated("error: failed parsing xml file : %s \n", file.c_str());
        return false;
    }
    return true;
}

bool CBootStrapper::SaveToFile(const std::string& fileName)
{
    const std::string file = fileName.empty() ? std::string(DefaultBootStrapperFile()) : fileName;
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* loop = new TiXmlElement("MainGameLoop");
    loop->LinkEndChild(new TiXmlText(m_sMainLoopFile.c_str()));
    doc.LinkEndChild(loop);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    // a relative name lies under the writable folder, as every file the engine writes; the
    // old file is replaced only by a whole new one
    return CReplacingFile::WriteWholeFile(file, printer.CStr(), printer.Size(), true);
}
} // namespace KelmEngine
