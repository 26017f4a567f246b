#pragma once
// The editor tab container's tab bar. Qt's bar measures every tab and places every close button
// again at each insertion, so the n-th of many tabs added in a row cost in proportion to n. While
// the container holds its layout (the bar hidden, the labels set aside), every tab measures as the
// first one did, and the close buttons of the tabs that come in are set aside; they go back in
// steps, the bar still hidden, before the one layout at the end.
#include <QList>
#include <QPointer>
#include <QStyleOptionTab>
#include <QTabBar>

class EditorTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit EditorTabBar(QWidget* parent);

    // Takes the measures of one tab without a label, then answers them for every tab until release.
    void hold();
    // Puts set-aside close buttons back for about `budget_ms`; true once all are back.
    bool return_close_buttons(qint64 budget_ms);
    void release();
    bool held() const { return held_; }

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void initStyleOption(QStyleOptionTab* option, int index) const override;
    void tabInserted(int index) override;

private:
    ButtonPosition close_side() const;

    bool held_ = false;
    QSize held_size_;
    QSize held_minimum_;
    QStyleOptionTab held_option_;
    QList<QPointer<QWidget>> set_aside_;
    int return_from_ = 0;
};
