/*
 * Holds two separate checks, started with 0 at start-up and with 1 for the user, and brings both
 * results to onFinished. That reports the update flag when showAlways is 0, opens a prompt if the
 * outcome asks for one and emits checkFinished last, so its receivers can already find the prompt.
 */
#include "ui/services/VersionPrompter.h"

#include "ui/services/update_widget.h"

VersionPrompter::VersionPrompter(QObject *parent)
    : QObject(parent), m_startup(new services::AsyncVersionCheck(this)),
      m_user(new services::AsyncVersionCheck(this)) {
    connect(m_startup, &services::AsyncVersionCheck::finished, this, &VersionPrompter::onFinished);
    connect(m_user, &services::AsyncVersionCheck::finished, this, &VersionPrompter::onFinished);
}

VersionPrompter::VersionPrompter(services::ServiceSettings settings, QObject *parent)
    : QObject(parent), m_startup(new services::AsyncVersionCheck(settings, this)),
      m_user(new services::AsyncVersionCheck(settings, this)) {
    connect(m_startup, &services::AsyncVersionCheck::finished, this, &VersionPrompter::onFinished);
    connect(m_user, &services::AsyncVersionCheck::finished, this, &VersionPrompter::onFinished);
}

bool VersionPrompter::checking() const {
    return m_startup->running() || m_user->running();
}

void VersionPrompter::startupCheck() {
    m_startup->start(0);
}

void VersionPrompter::userCheck() {
    m_user->start(1);
}

void VersionPrompter::onFinished(const services::VersionCheckOutcome &outcome) {
    if (outcome.showAlways == 0)
        emit needUpdateKnown(outcome.needUpdate);
    // Both are needed: a failed check opens nothing, even with opensPrompt set.
    if (outcome.code == 0 && outcome.opensPrompt) {
        const services::UpdateOffer &offer = outcome.offer;
        auto *prompt = new update_widget(QString::fromStdString(offer.maxVersion), offer.result,
                                         QString::fromStdString(offer.content),
                                         QString::fromStdString(offer.url));
        // The prompt has no parent, so it frees itself on close, which also turns m_prompt null.
        prompt->setAttribute(Qt::WA_DeleteOnClose);
        prompt->show();
        m_prompt = prompt;
    }
    emit checkFinished(outcome);
}
