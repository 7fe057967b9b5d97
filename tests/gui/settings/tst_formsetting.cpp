#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "exchanges/ConnectionGroup.h"
#include "exchanges/FormSetting.h"
#include "main/EditProgramSettings.h"
#include "state/AppState.h"

class TestFormSetting : public QObject {
  Q_OBJECT

  std::unique_ptr<AppState> state_;
  std::unique_ptr<TFormSetting> form_;

  template <typename W> W *child(const char *name) {
    W *widget = form_->findChild<W *>(QLatin1String(name));
    if (!widget)
      qFatal("no control %s", name);
    return widget;
  }

  // Clicks a check box or radio button on its indicator, at its left end.
  static void clickIndicator(QAbstractButton *button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
  }

  // Runs the dialog modally and acts on it once it is shown.
  bool edit(std::function<void()> action) {
    QTimer::singleShot(0, form_.get(), [this, action] {
      if (form_->isVisible())
        action();
    });
    return EditProgramSettings(*form_, *state_);
  }

private slots:
  void init() {
    state_ = std::make_unique<AppState>();
    state_->ProgSetting.RunSet = true;
    // Captions of this dialog, so that its buttons have something to click on
    // in every state of the text table.
    for (int entry : {38, 269, 270, 271, 274, 275, 277, 279, 280, 281})
      state_->Texts.set(entry, QStringLiteral("Text %1").arg(entry));
    form_ = std::make_unique<TFormSetting>(*state_);
  }
  void cleanup() {
    form_.reset();
    state_.reset();
  }

  // The database of this desk is named, a server without its password, in
  // the language in use.
  void namesTheDatabaseInUse_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("langFile");
    QTest::addColumn<QString>("shown");
    QTest::newRow("file") << "/srv/dose/dbVX4418.db"
                          << "LangE.txt"
                          << "Database in use: /srv/dose/dbVX4418.db";
    QTest::newRow("server") << "postgresql://desk:s3cret@db.site/dose?sslmode=verify-full"
                            << "LangR.txt"
                            << "Используемая база данных: "
                               "postgresql://desk@db.site/dose?sslmode=verify-full";
    QTest::newRow("password parameter")
        << "postgres://db/dose?password=s3cret&sslmode=require"
        << "LangES.txt"
        << "Base de datos en uso: postgres://db/dose?sslmode=require";
  }
  void namesTheDatabaseInUse() {
    QFETCH(QString, location);
    QFETCH(QString, langFile);
    state_->Paths.ADOFile = location;
    state_->Paths.LangFile = langFile;
    QVERIFY(state_->Texts.loadLanguageFile(VX_SOURCE_DIR "/lang/" + langFile));
    QString shown;
    edit([&] {
      shown = child<QLabel>("L_Database")->text();
      form_->reject();
    });
    QTEST(shown, "shown");
    QVERIFY(!shown.contains("s3cret"));
  }

  void showsTheUnitInUse_data() {
    QTest::addColumn<bool>("roentgen");
    QTest::newRow("roentgen") << true;
    QTest::newRow("sievert") << false;
  }
  void showsTheUnitInUse() {
    QFETCH(bool, roentgen);
    QCOMPARE(form_->objectName(), QString("FormSetting"));
    // The previous showing left the other choice checked.
    child<QRadioButton>("RB_ShowRh")->setChecked(!roentgen);
    child<QRadioButton>("RB_ShowSv")->setChecked(roentgen);
    state_->ProgSetting.Roentgen = roentgen;
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QCOMPARE(child<QRadioButton>("RB_ShowRh")->isChecked(), roentgen);
    QCOMPARE(child<QRadioButton>("RB_ShowSv")->isChecked(), !roentgen);
    QVERIFY(child<QCheckBox>("CBShow")->isChecked());
  }

  void okTakesBothSettings() {
    const bool accepted = edit([this] {
      clickIndicator(child<QRadioButton>("RB_ShowRh"));
      QTest::mouseClick(child<QPushButton>("SB_Ok"), Qt::LeftButton);
    });
    QVERIFY(accepted);
    QCOMPARE(state_->ProgSetting.RunSet, false); // CBShow is checked at start
    QCOMPARE(state_->ProgSetting.Roentgen, true);
  }

  void cancelChangesNothing() {
    state_->ProgSetting.Roentgen = false;
    const bool accepted = edit([this] {
      clickIndicator(child<QRadioButton>("RB_ShowRh"));
      child<QCheckBox>("CBShow")->setChecked(false);
      QTest::mouseClick(child<QPushButton>("SB_Cancel"), Qt::LeftButton);
    });
    QVERIFY(!accepted);
    QCOMPARE(state_->ProgSetting.Roentgen, false);
    QCOMPARE(state_->ProgSetting.RunSet, true);
  }

  void keyboardAnswers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
  }
  void keyboardAnswers() {
    QFETCH(int, key);
    QFETCH(bool, accepted);
    state_->ProgSetting.Roentgen = true;
    const bool result =
        edit([this, key] { QTest::keyClick(child<QCheckBox>("CBShow"), Qt::Key(key)); });
    QCOMPARE(result, accepted);
    QCOMPARE(state_->ProgSetting.RunSet, !accepted);
    QCOMPARE(state_->ProgSetting.Roentgen, true);
  }

  void showCheckKeepsItsStateBetweenShowings() {
    QVERIFY(edit([this] {
      clickIndicator(child<QCheckBox>("CBShow"));
      QTest::mouseClick(child<QPushButton>("SB_Ok"), Qt::LeftButton);
    }));
    QCOMPARE(state_->ProgSetting.RunSet, true);
    state_->ProgSetting.RunSet = false;
    QVERIFY(edit([this] { QTest::mouseClick(child<QPushButton>("SB_Ok"), Qt::LeftButton); }));
    QCOMPARE(state_->ProgSetting.RunSet, true);
  }

  // The connection group: the socket or a serial adapter, the adapter's port
  // among those present or typed, its speed; OK keeps the choice, Cancel
  // nothing.
  void connectionGroupChoosesTheLink() {
    state_->ProgSetting.PortIr = "/dev/pts/7"; // a port the system does not list
    state_->ProgSetting.PortSpeed = 57600;
    form_->GBSetting->ListPorts = [] {
      return QList<SerialPortEntry>{{"/dev/ttyUSB0", "ttyUSB0 - IrDA adapter (USB 04d8:00dd)"},
                                    {"/dev/ttyS0", "ttyS0"}};
    };
    auto *port = child<QComboBox>("CmbPort");
    auto *speed = child<QComboBox>("CmbSpeed");
    QVERIFY(edit([&] {
      QVERIFY(child<QGroupBox>("GBSetting")->isVisible());
      QVERIFY(child<QRadioButton>("RBSock")->isChecked());
      QVERIFY(!port->isEnabled() && !speed->isEnabled());
      QCOMPARE(port->count(), 3);
      QCOMPARE(port->currentText(), QString("/dev/pts/7"));
      QCOMPARE(port->itemText(1), QString("ttyUSB0 - IrDA adapter (USB 04d8:00dd)"));
      QCOMPARE(speed->currentText(), QString("57600"));
      clickIndicator(child<QRadioButton>("RBPort"));
      QVERIFY(port->isEnabled() && speed->isEnabled());
      port->setCurrentIndex(1);
      speed->setCurrentIndex(speed->findText("115200"));
      QTest::mouseClick(child<QPushButton>("SB_Ok"), Qt::LeftButton);
    }));
    QCOMPARE(state_->ProgSetting.Sock, false);
    QCOMPARE(state_->ProgSetting.PortIr, QString("/dev/ttyUSB0"));
    QCOMPARE(state_->ProgSetting.PortSpeed, 115200);

    // A port typed by hand; then Cancel changes nothing.
    QVERIFY(edit([&] {
      QVERIFY(child<QRadioButton>("RBPort")->isChecked());
      port->setEditText("/tmp/ttyVX");
      QTest::mouseClick(child<QPushButton>("SB_Ok"), Qt::LeftButton);
    }));
    QCOMPARE(state_->ProgSetting.PortIr, QString("/tmp/ttyVX"));
    QVERIFY(!edit([&] {
      clickIndicator(child<QRadioButton>("RBSock"));
      port->setEditText("COM9");
      QTest::mouseClick(child<QPushButton>("SB_Cancel"), Qt::LeftButton);
    }));
    QCOMPARE(state_->ProgSetting.Sock, false);
    QCOMPARE(state_->ProgSetting.PortIr, QString("/tmp/ttyVX"));
  }

  void appliesTheLanguageTexts() {
    TextTable &texts = state_->Texts;
    QVERIFY(texts.loadLanguageFile(VX_SOURCE_DIR "/lang/LangES.txt"));
    texts.set(269, "Einstellungen");
    texts.set(38, "Abbrechen");
    texts.set(271, QString(120, QChar('W')));
    texts.set(272, "Annehmen|Die Einstellungen annehmen");
    texts.set(273, "Verwerfen");
    texts.set(279, "Verlauf");
    texts.set(280, "Sievert");
    texts.set(281, "Roentgen");
    texts.set(274, "Puerto");
    texts.set(277, "Infrarrojo");
    state_->Paths.LangFile = "LangES.txt";
    form_->ApplyTexts(texts);
    QCOMPARE(child<QLabel>("L_Port")->text(), QString("Puerto"));
    QCOMPARE(child<QRadioButton>("RBSock")->text(), QString("Infrarrojo"));
    QCOMPARE(child<QLabel>("L_Speed")->text(), QString("Velocidad del puerto, bit/s"));

    QCOMPARE(form_->windowTitle(), QString("Einstellungen"));
    auto *ok = child<QPushButton>("SB_Ok");
    QCOMPARE(ok->text(), QString("OK"));
    QCOMPARE(ok->toolTip(), QString("Annehmen"));
    QCOMPARE(ok->statusTip(), QString("Die Einstellungen annehmen"));
    auto *cancel = child<QPushButton>("SB_Cancel");
    QCOMPARE(cancel->text(), QString("Abbrechen"));
    QCOMPARE(cancel->toolTip(), QString("Verwerfen"));
    QCOMPARE(child<QGroupBox>("GB_ShowHistory")->title(), QString("Verlauf"));
    QCOMPARE(child<QRadioButton>("RB_ShowSv")->text(), QString("Sievert"));
    QCOMPARE(child<QRadioButton>("RB_ShowRh")->text(), QString("Roentgen"));

    // The dialog grows with its texts.
    auto *show = child<QCheckBox>("CBShow");
    QCOMPARE(show->text(), texts.at(271));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QVERIFY(show->width() >= show->sizeHint().width());
    QVERIFY(form_->width() > show->sizeHint().width());
  }
};

QTEST_MAIN(TestFormSetting)
#include "tst_formsetting.moc"
