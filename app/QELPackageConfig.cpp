#include "app/QELPackageConfig.h"

#include "app/BootStrapper.h"
#include "io/KelmFile.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

namespace KelmEngine
{
void CQELPackageConfig::open(const char* fileName, uint32_t whereToOpen)
{
    if (!fileName)
        return;
    CKelmFile file;
    if (!file.OpenFile(fileName, true, nullptr, false, whereToOpen) || file.isEof() || !file.getBuffer())
        return;
    open(file.getBuffer(), (int)file.getSize());
}

void CQELPackageConfig::open(const char* text, int length)
{
    m_bOpened = true;
    if (!text)
        return;
    QEL::QELObjectProxy table = QEL::QELHelper::StringToQELTable(text, length);
    if (table.GetType() != QEL::QELObjectType_Table)
        return;

    QEL::QELObjectProxy searchPath = table.GetField("searchpath");
    if (searchPath.GetType() == QEL::QELObjectType_Bool)
        m_bSearchPath = (bool)searchPath;

    CBootStrapper* boot = CBootStrapper::GetSingleton();
    if (boot->IsEmpty())
    {
        QEL::QELObjectProxy bootstrapper = table.GetField("bootstrapper");
        if (bootstrapper.GetType() == QEL::QELObjectType_String)
        {
            const std::string value = (const std::string&)bootstrapper;
            if (!IsPathInsidePackage(value))
            {
                CLogger::GetSingleton().WriteFormated(
                    "warning: package bootstrapper %s is outside the package and is ignored\n", value.c_str());
            }
            else
            {
                m_sBootstrapper = value;
                if (!value.empty())
                    boot->SetMainLoopFile(value);
            }
        }
    }

    QEL::QELObjectProxy mainFile = table.GetField("main");
    if (mainFile.GetType() == QEL::QELObjectType_String)
    {
        const std::string value = (const std::string&)mainFile;
        if (IsPathInsidePackage(value))
            m_sMainFile = value;
        else
            CLogger::GetSingleton().WriteFormated(
                "warning: package main file %s is outside the package and is ignored\n", value.c_str());
    }
}

bool CQELPackageConfig::IsPathInsidePackage(const std::string& pathIn)
{
    std::string path = pathIn;
    if (!path.empty() && path[0] == '(')
    {
        size_t close = path.find(')');
        if (close != std::string::npos)
            path = path.substr(close + 1);
    }
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (!path.empty() && path[0] == '/')
        return false;
    if (path.size() >= 2 && path[1] == ':')
        return false; // a drive letter
    int depth = 0;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (!part.empty() && part != ".")
        {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}
} // namespace KelmEngine
