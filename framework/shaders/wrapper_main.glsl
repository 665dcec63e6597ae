
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxStartUV(i_uv);
#if FX_GENERIC_INERTIA
    if (Inertia > 0.0) {
        vec2 Dm = vec2(0.0);
        if (fxInertiaPre > 0.5) {
            Dm = texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg;
        } else {
            // Golden-angle taps: a cheap low-pass of the spring displacement. Tap k lies at
            // angle 2.39996 k and radius 0.04 times the root of k / 8; the centre counts twice.
            const vec2 kTaps[9] = vec2[9](
                vec2(0.0, 0.0), vec2(-0.010427940, 0.009552909),
                vec2(0.001748386, -0.019923432), vec2(0.014903836, 0.019439025),
                vec2(-0.027851967, -0.004926250), vec2(0.026681611, -0.016973262),
                vec2(-0.008992309, 0.033453526), vec2(-0.017246312, -0.033204890),
                vec2(0.037573206, 0.013720574));
            vec2 squash = vec2(resolution.y / resolution.x, 1.0);
            Dm = 2.0 * inertiaD(uv0);
            for (int k = 1; k < 9; ++k) Dm += inertiaD(uv0 + kTaps[k] * squash);
            Dm /= 10.0;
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
