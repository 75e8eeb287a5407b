#pragma once
// One signal of the Modul page as a lamp with its caption under it (a number, or a status
// bit's name): lit or dark, grey while its state is not known. An output's lamp is a button
// that takes the keyboard (Space toggles it) and is ringed while the state it asks for is not
// the one last written. Its colours follow the palette, so it reads in a light and a dark
// scheme alike.
#include <QAbstractButton>

namespace studio {

class Lamp : public QAbstractButton {
    Q_OBJECT
  public:
    // `clickable`: an output's lamp; otherwise it only shows.
    Lamp(const QString& caption, const QString& name, bool clickable, QWidget* parent = nullptr);

    void Show(bool lit, bool known);
    void SetRinged(bool ringed);
    bool Lit() const { return lit_; }
    bool Known() const { return known_; }
    bool Ringed() const { return ringed_; }
    const QString& Caption() const { return caption_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void Describe();

    QString caption_;
    QString name_;  // "DIN5", "DOUT12", "ERR24"
    bool lit_ = false;
    bool known_ = false;
    bool ringed_ = false;
};

}  // namespace studio
