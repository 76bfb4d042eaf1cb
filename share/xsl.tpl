<?xml version="1.0"?>
<!-- xsl.tpl: the stylesheet template that the program copies beside its XML
     result files as "orvex.xsl". It shows a RESULTS document as HTML: per
     table its data information, the model fit and one row per item and
     parameter element with estimate and standard errors. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:template match="/RESULTS">
    <html>
      <head><title>Pellam results</title></head>
      <body>
        <xsl:for-each select="RESULT/IRTtable">
          <h2>Estimates (<xsl:value-of select="normalize-space(@TTYPE)"/>)</h2>
          <table border="1">
            <tr><th>Items</th><th>Cases</th><th>Categories</th><th>Factors</th></tr>
            <tr>
              <td><xsl:value-of select="normalize-space(DATAINF/NVARS)"/></td>
              <td><xsl:value-of select="normalize-space(DATAINF/CASES)"/></td>
              <td><xsl:value-of select="normalize-space(DATAINF/JCAT)"/></td>
              <td><xsl:value-of select="normalize-space(DATAINF/JFACTER)"/></td>
            </tr>
          </table>
          <xsl:if test="MODELFIT">
            <table border="1">
              <tr><th>-2 log L</th><th>AIC</th><th>BIC</th><th>CAIC</th></tr>
              <tr>
                <td><xsl:value-of select="normalize-space(MODELFIT/N2LOG)"/></td>
                <td><xsl:value-of select="normalize-space(MODELFIT/AIC)"/></td>
                <td><xsl:value-of select="normalize-space(MODELFIT/BIC)"/></td>
                <td><xsl:value-of select="normalize-space(MODELFIT/CAIC)"/></td>
              </tr>
            </table>
          </xsl:if>
          <table border="1">
            <tr><th>Item</th><th>Name</th><th>Type</th><th>Metric</th><th>Parameter</th>
                <th>Estimate</th><th>SE</th><th>MCSE</th></tr>
            <xsl:for-each select=".//ITEM/*[self::LOGISTIC or self::NORMAL]/*">
              <tr>
                <td><xsl:value-of select="normalize-space(../../ITEMNUM)"/></td>
                <td><xsl:value-of select="normalize-space(../../ITEMNAME)"/></td>
                <td><xsl:value-of select="normalize-space(../../ITEMTYPE)"/></td>
                <td><xsl:value-of select="name(..)"/></td>
                <td><xsl:value-of select="name()"/></td>
                <td><xsl:value-of select="normalize-space(EST)"/></td>
                <td><xsl:value-of select="normalize-space(STD)"/></td>
                <td><xsl:value-of select="normalize-space(MCSE)"/></td>
              </tr>
            </xsl:for-each>
          </table>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
