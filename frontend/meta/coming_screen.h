// A screen whose content is still to come: its title, a line saying so, and what it will hold.
// The shop and the village show this until they are built.
#pragma once

#include <string>

#include "frontend/meta/meta_screen.h"

namespace frontend {

class ComingScreen : public MetaScreen {
public:
    ComingScreen(MetaScreenContext context, std::string title, std::string promise)
        : MetaScreen(context), title_(std::move(title)), promise_(std::move(promise)) {}
    void Build(engine::ui::Element& page) override;

private:
    std::string title_, promise_;
};

}  // namespace frontend
