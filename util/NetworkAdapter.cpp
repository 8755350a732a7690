/*
 * Finds one hardware address through getifaddrs when the object is built and keeps it as text for
 * later reads.
 */
#include "util/NetworkAdapter.h"

#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace KelmEngine
{
    NetworkAdapter& NetworkAdapter::GetInstance()
    {
        static NetworkAdapter s_instance;
        return s_instance;
    }

    NetworkAdapter::NetworkAdapter() : m_bInitialized(false)
    {
        Init();
    }

    void NetworkAdapter::Init()
    {
        if (m_bInitialized)
            return;
        // Set before the query, so a failed query or a machine with no suitable interface is not
        // tried again.
        m_bInitialized = true;
        struct ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return;
        for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next)
        {
            // An interface can appear several times, once per address; its AF_PACKET entry carries
            // the hardware address, and ifa_addr may be null.
            if (ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_PACKET)
                continue;
            if (ifa->ifa_flags & IFF_LOOPBACK)
                continue;
            const struct sockaddr_ll* ll = reinterpret_cast<const struct sockaddr_ll*>(ifa->ifa_addr);
            if (ll->sll_halen != 6)
                continue;
            const unsigned char* a = ll->sll_addr;
            if ((a[0] | a[1] | a[2] | a[3] | a[4] | a[5]) == 0)
                continue;
            // Twelve digits and the terminator take 13 of the 16 bytes.
            char buf[16];
            snprintf(buf, sizeof(buf), "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
            m_sMaxMacAddress = buf;
            break;
        }
        freeifaddrs(list);
    }
}
