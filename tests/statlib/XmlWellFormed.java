import java.io.File;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import org.xml.sax.ErrorHandler;
import org.xml.sax.SAXParseException;

/**
 * Parses every file named on the command line with the JDK's DOM parser, as
 * the library's Java host would read a result file. Prints one line per file
 * that is not well-formed XML and ends with status 1 when there was one.
 */
public class XmlWellFormed {
  public static void main(String[] args) throws Exception {
    DocumentBuilder builder = DocumentBuilderFactory.newInstance().newDocumentBuilder();
    builder.setErrorHandler(new ErrorHandler() {
      public void warning(SAXParseException e) {}
      public void error(SAXParseException e) throws SAXParseException { throw e; }
      public void fatalError(SAXParseException e) throws SAXParseException { throw e; }
    });
    int bad = 0;
    for (String name : args) {
      try {
        builder.parse(new File(name));
      } catch (SAXParseException e) {
        System.out.println(name + ":" + e.getLineNumber() + ": " + e.getMessage());
        ++bad;
      }
    }
    System.out.println(args.length + " files parsed, " + bad + " not well-formed");
    System.exit(bad == 0 ? 0 : 1);
  }
}
