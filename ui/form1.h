#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace varnok {

class StashGrid;

// The main window: the stash grid, the command buttons, the path of the open
// stash file and the two lists. The dialogs read its controls directly.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // appDir is the program's directory; database.txt lives there.
    explicit Form1(const QString &appDir, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up: seeds and loads database.txt. False when the database could not
    // be read or created; the user has been told why, and the window must not
    // be shown (nor save over the user's file at exit).
    bool Form_Load();

    // Controls, named as in the window's design.
    StashGrid *Pic_stash = nullptr;
    QPushButton *Cmd_open = nullptr;
    QPushButton *Cmd_copy = nullptr;
    QPushButton *Cmd_del = nullptr;
    QPushButton *Cmd_clear = nullptr;
    QPushButton *Cmd_insert = nullptr;
    QPushButton *Cmd_exit = nullptr;
    QLineEdit *TXT_fn = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QTreeWidget *LV_stash = nullptr;
    QTreeWidget *LV_database = nullptr;

    // Set by the import dialog after a completed import; read and reset by Cmd_insert_Click.
    bool Inserted = false;

public slots:
    void Cmd_open_Click();
    void Cmd_clear_Click();
    void Cmd_insert_Click();
    void Cmd_del_Click();
    void Cmd_copy_Click();
    void Cmd_exit_Click();
    void LV_stash_DblClick();
    void LV_database_DblClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool Reopening = false;
    QString AppDir;
    QString DbText;
};

} // namespace varnok
