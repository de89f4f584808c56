#pragma once

#include <QList>
#include <QProcess>
#include <QTest>

#include "platform/linux/FrameExtentsRequest.h"
#include "platform/linux/XcbConnection.h"

// A window manager (openbox, with its own default configuration) on the test session's X server
// while this object lives: windows get a frame with a title bar, and a window asks it where the
// frame goes. started(): it manages the screen and answers.
class RunningWindowManager {
public:
    RunningWindowManager()
    {
        m_rootProperties = rootProperties();
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        m_started = m_process.waitForStarted(10000) &&
                    QTest::qWaitFor([&] { return FrameExtentsRequest::windowManagerAnswers(m_x); }, 10000) &&
                    QTest::qWaitFor([&] { return answersRequests(); }, 10000);
    }
    ~RunningWindowManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
        // Gone, so that the windows after it are the desktop's own again: what it announced on
        // the root window (the active window among them) goes with it.
        (void)QTest::qWaitFor([&] { return !FrameExtentsRequest::windowManagerAnswers(m_x); }, 10000);
        for (xcb_atom_t property : rootProperties()) {
            if (!m_rootProperties.contains(property))
                xcb_delete_property(m_x.get(), m_x.root(), property);
        }
        m_x.sync();
    }
    RunningWindowManager(const RunningWindowManager&) = delete;
    RunningWindowManager& operator=(const RunningWindowManager&) = delete;

    bool started() const { return m_started; }

private:
    // It announces itself before it handles requests: one asked of a window of its own, until the
    // answer comes.
    bool answersRequests()
    {
        xcb_connection_t* c = m_x.get();
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, m_x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        FrameExtentsRequest::send(m_x, probe);
        m_x.sync();
        const bool answered =
            QTest::qWaitFor([&] { return FrameExtentsRequest::frameExtents(m_x, probe).has_value(); }, 500);
        xcb_destroy_window(c, probe);
        m_x.sync();
        return answered;
    }

    QList<xcb_atom_t> rootProperties() const
    {
        xcb_connection_t* c = m_x.get();
        ReplyPointer<xcb_list_properties_reply_t> list(xcb_list_properties_reply(c, xcb_list_properties(c, m_x.root()), nullptr));
        if (!list)
            return {};
        const xcb_atom_t* atoms = xcb_list_properties_atoms(list.get());
        return QList<xcb_atom_t>(atoms, atoms + xcb_list_properties_atoms_length(list.get()));
    }

    XcbConnection m_x;
    QList<xcb_atom_t> m_rootProperties;
    QProcess m_process;
    bool m_started = false;
};
