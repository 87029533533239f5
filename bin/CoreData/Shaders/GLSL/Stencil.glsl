#version 120
// Light volumes drawn only into the stencil buffer: the position is all that matters.
uniform mat4 cModel;
uniform mat4 cViewProj;

#ifdef COMPILEVS
attribute vec4 iPos;
#endif

void VS()
{
    gl_Position = cViewProj * (cModel * iPos);
    gl_ClipVertex = gl_Position;
}

void PS()
{
    gl_FragColor = vec4(1.0);
}
