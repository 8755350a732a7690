float s(){return m--
technique t{pass p{PixelShader =compile _ s();}}