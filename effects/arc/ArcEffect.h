// Thin, flickering electric arcs with a soft glow along the subject's outline.
#pragma once

#include "framework/FXBase.h"

class ArcEffect : public FXBase {
 public:
  ArcEffect();
  ~ArcEffect() override;
};
