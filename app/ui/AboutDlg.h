#pragma once

#include <QDialog>

// "Kennelco Pawpalio": the program's icon and a few words about it.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int IDC_ABOUT_TEXT = 1081;
    static const char* const kText;

    explicit CAboutDlg(QWidget* parent = nullptr);
};
