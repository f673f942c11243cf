/*
 * Mirrors the controller's read progress in four widgets stacked in a centred column. The
 * constructor builds them once and ends with refresh(), which decides what is visible; the panel
 * does not subscribe to the controller here, so refresh() has to be called whenever the progress
 * may have changed. Without progress only the spinner shows. With progress the text and Cancel
 * appear, and the bar takes the spinner's place while a size is known.
 */
#include "ReadProgressPanel.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomElevatedButton.h"
#include "app/controls/CustomText.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/utils/Dimensions.h"
#include "kit/ui/BusyIndicator.h"

#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

namespace app {
namespace {

QString phaseText(device::ReadProgress::Phase phase) {
    switch (phase) {
    case device::ReadProgress::Phase::Connecting:
        return QStringLiteral("Connecting to the terminal");
    case device::ReadProgress::Phase::Counters:
        return QStringLiteral("Reading the terminal's counters");
    case device::ReadProgress::Phase::Users:
        return QStringLiteral("Reading users");
    case device::ReadProgress::Phase::Punches:
        return QStringLiteral("Reading attendances");
    case device::ReadProgress::Phase::Releasing:
        return QStringLiteral("Releasing the terminal");
    case device::ReadProgress::Phase::Closing:
        return QStringLiteral("Closing the session");
    }
    // Reached only by a value outside the enumeration; with no default case, the compiler can warn
    // when a new phase lacks its text.
    return {};
}

// Counts in powers of 1000 with one decimal, in US English whatever the system's locale: 1500
// gives "1.5 kB".
QString kib(qint64 bytes) {
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

ReadProgressPanel::ReadProgressPanel(HomeController& controller, const QString& prefix, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(qRound(Dimensions::height10()));
    m_spinner = new kit::ui::BusyIndicator(AppStyle::kDarkBlue, 32);
    m_spinner->setObjectName(prefix + QStringLiteral("BusyIndicator"));
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_bar = new QProgressBar;
    m_bar->setObjectName(prefix + QStringLiteral("ReadProgressBar"));
    m_bar->setAccessibleName(QStringLiteral("Read progress"));
    // The bar runs in thousandths, ten steps to each percent, so it moves more smoothly than the
    // number beside it.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(qRound(Dimensions::currentWindowSize().width() * 0.4));
    m_bar->setFixedHeight(10);
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: #e3e7ef; border: none; border-radius: 5px; }"
                       "QProgressBar::chunk { background: %1; border-radius: 5px; }")
            .arg(AppStyle::kDarkBlue.name()));
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_status = new CustomText(QString(), {AppStyle::kDarkGrey, Dimensions::font14(), 500});
    m_status->setObjectName(prefix + QStringLiteral("ReadStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status, 0, Qt::AlignHCenter);
    m_cancel = new CustomElevatedButton(
        QStringLiteral("Cancel"),
        {AppStyle::kNeutral, QSize(120, qMax(36, qRound(Dimensions::height45() * 0.8))), {}, {}},
        [this] { m_controller.cancelRead(); });
    m_cancel->setObjectName(prefix + QStringLiteral("CancelReadButton"));
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    refresh();
}

// Gives the label's last text, which stays in place while refresh() hides the label for want of
// progress.
QString ReadProgressPanel::statusText() const {
    return m_status->text();
}

void ReadProgressPanel::refresh() {
    const auto& progress = m_controller.readProgress();
    m_cancel->setVisible(progress.has_value());
    if (!progress) {
        m_spinner->show();
        m_bar->hide();
        m_status->hide();
        return;
    }
    // A total counts only while users or punches are read; requiring it to be above zero also
    // protects the division below.
    const bool sized = progress->bytesTotal > 0 && (progress->phase == device::ReadProgress::Phase::Users ||
                                                    progress->phase == device::ReadProgress::Phase::Punches);
    QString text = phaseText(progress->phase);
    if (sized) {
        // Capped at the total, so surplus bytes cannot push the bar or the percentage past 100 %.
        const qint64 received = qMin(progress->bytesReceived, progress->bytesTotal);
        // Multiplied before dividing, in 64 bits, to keep the fraction: 2,500,000 of 4,000,000
        // bytes gives 625, shown as "62 % (2.5 MB of 4.0 MB)" because the division by 10 below
        // drops the rest.
        const int permille = static_cast<int>(received * 1000 / progress->bytesTotal);
        m_bar->setValue(permille);
        text += QStringLiteral(": %1 %").arg(permille / 10) +
                QStringLiteral(" (%1 of %2)").arg(kib(received), kib(progress->bytesTotal));
    } else if (progress->records > 0) {
        // Without a usable total the text falls back to the record count, then to the bytes
        // received, and with neither it is the phase alone.
        text += QStringLiteral(": %1 records").arg(QLocale(QLocale::English).toString(progress->records));
    } else if (progress->bytesReceived > 0) {
        text += QStringLiteral(": %1").arg(kib(progress->bytesReceived));
    }
    // Exactly one of the spinner and the bar is visible while there is progress.
    m_spinner->setVisible(!sized);
    m_bar->setVisible(sized);
    m_status->setText(text);
    m_status->setAccessibleName(text);
    m_status->show();
}

} // namespace app
