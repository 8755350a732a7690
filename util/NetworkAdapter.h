#pragma once

#include <string>

namespace KelmEngine
{
    /** The machine's network hardware address, read once from the first
    * non-loopback interface that has one. */
    class NetworkAdapter
    {
    public:
        static NetworkAdapter& GetInstance();

        NetworkAdapter();
        /** Reads the hardware address once; later calls do nothing. */
        void Init();
        /** Twelve upper-case hexadecimal digits, empty when unknown. */
        const std::string& GetMaxMacAddress() const { return m_sMaxMacAddress; }
        /** Always empty. */
        const std::string& GetMaxIPAddress() const { return m_sMaxIPAddress; }

    private:
        bool m_bInitialized;
        std::string m_sMaxMacAddress;
        std::string m_sMaxIPAddress;
    };
}
