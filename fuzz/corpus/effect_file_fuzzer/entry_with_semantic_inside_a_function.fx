struct ModelVertexOut{	};ModelVertexOut S(){float ColorPS(ModelVertexOut):{
technique S{pass P{VertexShader=compile p ColorPS();}}
