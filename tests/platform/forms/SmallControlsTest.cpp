// The small controls: check box values and the message control's posted messages.
#include "platform/forms/QelMessage.h"
#include "platform/forms/StdCoche.h"
#include "platform/forms/StdLabel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace fo::forms;

// Any non-zero value, -1 included, is stored as 1, and each of the two real changes emits one
// valueChanged.
TEST(StdCoche, ValueIsZeroOrOne)
{
    StdCoche c("&Remboursé");
    QSignalSpy changed(&c, &StdCoche::valueChanged);
    EXPECT_EQ(c.value(), 0);
    c.setValue(-1);
    EXPECT_EQ(c.value(), 1);
    c.setValue(0);
    EXPECT_EQ(c.value(), 0);
    EXPECT_EQ(changed.count(), 2);
}

// Plain text keeps "&" visible, so it is not turned into an access mark.
TEST(StdLabel, AmpersandShownAsWritten)
{
    StdLabel l("Dupont & Fils");
    EXPECT_EQ(l.textFormat(), Qt::PlainText);
    EXPECT_EQ(l.caption(), "Dupont & Fils");
}

// post only queues the message: nothing arrives until the event loop runs, and then a single
// message signal carries the message id and its first parameter.
TEST(QelMessage, PostedMessageArrivesLater)
{
    QWidget host;
    QelMessage m(&host);
    QSignalSpy spy(&m, &QelMessage::message);
    m.post(wm::User + 1, 7, 9);
    EXPECT_EQ(spy.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), wm::User + 1);
    EXPECT_EQ(spy[0][1].toLongLong(), 7);
}
