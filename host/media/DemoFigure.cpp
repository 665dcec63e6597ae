#include "host/media/DemoFigure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zc::host {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Edge width in pixels over which the matte goes from 0 to 1.
constexpr double kEdgePixels = 1.5;

struct Vec {
  double x;
  double y;
};
Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s};
}
double Dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double Length(Vec a) {
  return std::sqrt(Dot(a, a));
}

// A direction at an angle from straight down, counter-clockwise.
Vec Down(double angle) {
  return {std::sin(angle), -std::cos(angle)};
}

enum class Cloth { kSkin, kShirt, kTrousers };

struct Capsule {
  Vec a;
  Vec b;
  double radius;
  Cloth cloth;
};

// Everything that moves, in picture-height units with the origin at the bottom centre.
struct Pose {
  Vec body;  // the hips: the texture moves with it
  Vec torso;
  Vec torsoRadii;
  Vec head;
  double headRadius;
  std::array<Capsule, 9> limbs;  // neck, two arms and two legs of two segments each
};

Capsule Limb(Vec from, double angle, double length, double radius, Cloth cloth) {
  return {from, from + Down(angle) * length, radius, cloth};
}

Pose PoseAt(double time) {
  const double stride = kTwoPi * 0.9 * time;
  const double swing = std::sin(stride);
  Pose pose{};
  pose.body = {0.06 * std::sin(kTwoPi * 0.15 * time), 0.43 + 0.012 * std::cos(2.0 * stride)};
  const Vec hip = pose.body;
  pose.torso = hip + Vec{0.0, 0.15};
  pose.torsoRadii = {0.07, 0.16};
  pose.head = hip + Vec{0.01 * swing, 0.37};
  pose.headRadius = 0.058;

  std::size_t next = 0;
  pose.limbs[next++] = {hip + Vec{0.0, 0.28}, pose.head, 0.022, Cloth::kSkin};
  // A side-to-side dance: each side's arm rises and leg kicks out in turn, always outward.
  for (double side : {-1.0, 1.0}) {
    const double lift = std::max(0.0, -side * swing);
    const double kick = std::max(0.0, side * swing);
    const double arm = side * (0.25 + 0.9 * lift);
    const Capsule upper = Limb(hip + Vec{side * 0.078, 0.27}, arm, 0.13, 0.024, Cloth::kShirt);
    pose.limbs[next++] = upper;
    pose.limbs[next++] = Limb(upper.b, arm + side * (0.2 + 0.6 * lift), 0.12, 0.02, Cloth::kSkin);
    const double leg = side * (0.08 + 0.35 * kick);
    const Capsule thigh = Limb(hip + Vec{side * 0.035, 0.0}, leg, 0.2, 0.034, Cloth::kTrousers);
    pose.limbs[next++] = thigh;
    pose.limbs[next++] = Limb(thigh.b, leg - side * 0.3 * kick, 0.2, 0.028, Cloth::kTrousers);
  }
  return pose;
}

double CapsuleDistance(Vec p, const Capsule& capsule) {
  const Vec ab = capsule.b - capsule.a;
  const double along = std::clamp(Dot(p - capsule.a, ab) / Dot(ab, ab), 0.0, 1.0);
  return Length(p - (capsule.a + ab * along)) - capsule.radius;
}

// Close to the true distance near the outline, which is all the matte needs.
double EllipseDistance(Vec p, Vec centre, Vec radii) {
  const Vec q = p - centre;
  return (Length({q.x / radii.x, q.y / radii.y}) - 1.0) * std::min(radii.x, radii.y);
}

struct Nearest {
  double distance;
  Cloth cloth;
};

Nearest NearestPart(const Pose& pose, Vec p) {
  Nearest nearest{EllipseDistance(p, pose.torso, pose.torsoRadii), Cloth::kShirt};
  const double head = Length(p - pose.head) - pose.headRadius;
  if (head < nearest.distance) nearest = {head, Cloth::kSkin};
  for (const Capsule& limb : pose.limbs) {
    const double distance = CapsuleDistance(p, limb);
    if (distance < nearest.distance) nearest = {distance, limb.cloth};
  }
  return nearest;
}

struct Colour {
  double r;
  double g;
  double b;
};

// Straight colour of the cloth at a point given relative to the hips.
Colour ClothColour(Cloth cloth, Vec local) {
  switch (cloth) {
    case Cloth::kSkin:
      return {0.86, 0.64, 0.5};
    case Cloth::kShirt: {
      const double stripe = 0.5 + 0.5 * std::sin(local.y * 90.0);
      return {0.85 + 0.1 * stripe, 0.25 + 0.6 * stripe, 0.2 + 0.1 * stripe};
    }
    case Cloth::kTrousers: {
      const double weave = 0.85 + 0.15 * std::sin(local.x * 200.0) * std::sin(local.y * 200.0);
      return {0.15 * weave, 0.22 * weave, 0.45 * weave};
    }
  }
  return {0.0, 0.0, 0.0};
}

std::uint8_t Byte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

Image DemoFigure(int width, int height, double time) {
  Image image(width, height);
  const Pose pose = PoseAt(time);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Vec p{(x + 0.5 - width * 0.5) / height, (height - (y + 0.5)) / height};
      const Nearest part = NearestPart(pose, p);
      const double alpha = std::clamp(0.5 - part.distance * height / kEdgePixels, 0.0, 1.0);
      if (alpha <= 0.0) continue;
      // Darker towards the outline, so each part reads as rounded.
      const double shade = 0.7 + 0.3 * std::clamp(-part.distance / 0.025, 0.0, 1.0);
      const Colour colour = ClothColour(part.cloth, p - pose.body);
      std::uint8_t* pixel = image.Pixel(x, y);
      pixel[0] = Byte(colour.r * shade * alpha);
      pixel[1] = Byte(colour.g * shade * alpha);
      pixel[2] = Byte(colour.b * shade * alpha);
      pixel[3] = Byte(alpha);
    }
  }
  return image;
}

}  // namespace zc::host
