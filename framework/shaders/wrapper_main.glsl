
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm = vec2(0.0);
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Golden-angle taps: a cheap low-pass of the spring displacement.
            float weights = 0.0;
            for (int k = 0; k < 9; ++k) {
                float angle = 2.39996 * float(k);
                float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
                vec2 offset = vec2(cos(angle) * radius * resolution.y / resolution.x, sin(angle) * radius);
                float w = k == 0 ? 2.0 : 1.0;
                Dm += inertiaD(uv0 + offset) * w;
                weights += w;
            }
            Dm /= weights;
        }
        float dl = length(Dm);
        if (dl > 0.02) Dm *= 0.02 / dl;
        // Fades out small displacements so a body at rest does not jitter.
        Dm *= smoothstep(0.0015, 0.005, dl);
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif
    fxMainZem();
#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        fragColor = make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7);
    }
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        fragColor = mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion));
    }
#endif
    // The relief's rim tube and the reveal mix come after the effect's own guard.
    fragColor = safePM(fragColor);
}
