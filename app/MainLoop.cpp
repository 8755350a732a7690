#include "app/MainLoop.h"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <csignal>

namespace KelmEngine
{
struct MainLoopBase::Impl
{
    boost::asio::io_context io;
    boost::asio::steady_timer timer{io};
    std::unique_ptr<boost::asio::signal_set> signals;
};

MainLoopBase::MainLoopBase() : m_impl(std::make_unique<Impl>()) {}

MainLoopBase::~MainLoopBase()
{
    // The timer goes first (cancelling a pending wait), then the loop.
    m_impl->signals.reset();
    boost::system::error_code ec;
    m_impl->timer.cancel(ec);
}

void MainLoopBase::ArmTimer(std::chrono::milliseconds delay, std::function<void(bool ok)> handler)
{
    m_impl->timer.expires_after(delay);
    m_impl->timer.async_wait([h = std::move(handler)](const boost::system::error_code& ec) { h(!ec); });
}

void MainLoopBase::CancelTimer()
{
    boost::system::error_code ec;
    m_impl->timer.cancel(ec);
    if (m_impl->signals)
        m_impl->signals->cancel(ec);
}

void MainLoopBase::Post(std::function<void()> handler) { boost::asio::post(m_impl->io, std::move(handler)); }

void MainLoopBase::WatchStopSignals(std::function<void()> handler)
{
    m_impl->signals = std::make_unique<boost::asio::signal_set>(m_impl->io, SIGINT, SIGTERM);
    m_impl->signals->async_wait([h = std::move(handler)](const boost::system::error_code& ec, int) {
        if (!ec)
            h();
    });
}

void MainLoopBase::MainLoopRun()
{
    m_impl->io.restart();
    m_impl->io.run();
}
} // namespace KelmEngine
