struct GuiVertexIn{};struct u{float n(GuiVertexIn[ÿ]
technique S{pass P{VertexShader=compile _ v();}}